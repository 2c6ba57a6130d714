#pragma once
// One record of the cloud transfer's link list: the uploaded file's name,
// its size in bytes and its download link, joined by the record separator.

#include <QString>

struct CloudLinkRecord
{
    QString name;
    qint64 size = 0;
    QString link;
};

namespace cloudLink {

// "++<boundary>++", literally.
QString recordSeparator();
QString joinRecord(const QString& name, qint64 size, const QString& link);
// False for a record that lacks a field (the worker writes the link alone
// for a file that vanished before its upload), whose size is not a decimal
// byte count, or whose name or link is empty; out is left untouched then. A name
// that holds the separator keeps it: the size and the link are the last two
// fields.
bool parseRecord(const QString& record, CloudLinkRecord* out);

} // namespace cloudLink
