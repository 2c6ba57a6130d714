/*
 * Packs a file's name, size and link into one string and takes it apart again, counting fields
 * from the end.
 */
#include "mail/cloudLinkRecord.h"

#include <QStringList>

namespace cloudLink {

QString recordSeparator()
{
    return QStringLiteral("++<boundary>++");
}

QString joinRecord(const QString& name, qint64 size, const QString& link)
{
    return name + recordSeparator() + QString::number(size) + recordSeparator() + link;
}

bool parseRecord(const QString& record, CloudLinkRecord* out)
{
    const QStringList fields = record.split(recordSeparator());
    if (fields.size() < 3)
        return false;
    const QString sizeText = fields.at(fields.size() - 2);
    bool digitsOnly = !sizeText.isEmpty();
    // toLongLong() alone would also take a sign, as in "-5", so the digits are checked here; ok
    // still catches a number too big for qint64.
    for (const QChar c : sizeText)
        digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    bool ok = false;
    const qint64 size = sizeText.toLongLong(&ok);
    const QString name = fields.mid(0, fields.size() - 2).join(recordSeparator());
    const QString link = fields.last();
    if (name.isEmpty() || !digitsOnly || !ok || link.isEmpty())
        return false;
    if (out) {
        out->name = name;
        out->size = size;
        out->link = link;
    }
    return true;
}

} // namespace cloudLink
