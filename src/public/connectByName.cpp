/*
 * Looks both signatures up in the objects' meta-objects at run time, inherited ones included.
 */
#include "public/connectByName.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>

bool connectByName(QObject* sender, const char* signal, QObject* receiver, const char* method)
{
    const QMetaObject* from = sender->metaObject();
    const QMetaObject* to = receiver->metaObject();
    const int s = from->indexOfSignal(signal);
    const int m = to->indexOfMethod(method);
    // An index of -1 means that the signature was not found.
    if (s < 0 || m < 0)
        return false;
    return QObject::connect(sender, from->method(s), receiver, to->method(m));
}
