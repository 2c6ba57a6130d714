#pragma once
// The download links of attachments that went through the cloud transfer
// instead of the mail: the records the transfer worker hands back, the
// sealed description a reader needs to fetch (and open) a file, and the
// block of links placed in front of the mail's HTML. Plain values only, no
// widget, so the block can be checked without a window.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace cloudlinks {

// Joins the three fields of one record the worker writes.
extern const QString recordSeparator;   // "++<boundary>++"
// Joins the records in the compose window's link list.
extern const QString listSeparator;     // ";;"
// The cloud type used when the account names none.
extern const QString defaultCloudType;  // "MorvaneCloudType"

struct Record
{
    QString name;   // file name as uploaded
    QString size;   // byte count, decimal digits
    QString link;   // the download link the service gave
};

// One record "name++<boundary>++size++<boundary>++link". The link is the
// text after the last separator and the size the text before it, so a name
// holding the separator still comes out whole. False for a record with
// fewer fields, an empty link or a size that is no byte count.
bool parseRecord(const QString& text, Record* record);

// The description JSON, keys and spacing as the readers expect:
// {"name": "...","size": "...","cloudId": "..."}, each value a JSON string.
QString descriptionJson(const QString& name, const QString& size, const QString& cloudId);

// The link as it travels in the mail: link + "&att=" + sealed + "&brelmond=1".
QString mailLink(const QString& link, const QString& sealedDescription);

// The last path segment of a link: the entry's element id.
QString linkId(const QString& link);

// Replaces each named placeholder of the template in one pass: a value is
// never searched for placeholders again, so a file called "AttachSize.txt"
// stays that name.
QString fillTemplate(const QString& templ, const QList<QPair<QString, QString>>& values);

struct BlockInput
{
    QString entryTemplate;   // template/html_att.html
    QString blockTemplate;   // template/attachment.html
    QString blockTitle;      // the heading of the block, plain text
    QString cloudId;         // empty for a mail sent in the clear
    // Seals a description (EncryptedSettingValue); ok false on failure.
    std::function<QString(const QString& plain, bool* ok)> seal;
    // "12.5MB" for "13107200".
    std::function<QString(const QString& bytes)> sizeText;
};

struct BlockResult
{
    bool ok = false;
    QString html;
    QString errorText;
    int entries = 0;
    QStringList refused;     // records left out, as they came
};

// The link block for the records of a ";;"-joined list: one entry per
// record in order, entries joined by CR LF, every value HTML-escaped. A
// record that does not parse is left out (and named in refused). Fails
// when a template is empty, a seal fails or no record is usable.
BlockResult buildBlock(const QString& linkList, const BlockInput& input);

} // namespace cloudlinks
