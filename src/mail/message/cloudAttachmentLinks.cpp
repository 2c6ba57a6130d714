/*
 * Builds the HTML block that lists cloud download links in a mail. buildBlock() cuts the link list
 * into records, checks each with parseRecord(), and has the caller's seal function turn its JSON
 * description into the text that mailLink() adds to the link. Each finished entry is filled into
 * one template, and the collected entries into a second. A malformed record is only set aside in
 * the result, whereas a description that cannot be sealed ends the whole build.
 */
#include "mail/message/cloudAttachmentLinks.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace cloudlinks {

const QString recordSeparator = QStringLiteral("++<boundary>++");
const QString listSeparator = QStringLiteral(";;");
const QString defaultCloudType = QStringLiteral("MorvaneCloudType");

namespace {

QString jsonString(const QString& value)
{
    // Qt's writer escapes quotes, backslashes and control characters; the
    // array around the one value is cut off again.
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// Accepts ASCII digits only, no sign, blank or separator. The length is not limited, so passing
// does not mean the number fits an integer type.
bool isByteCount(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

// A record is name, size and link, split from the right so that a separator inside the name stays
// part of the name. Pass a null record to check the text only; on failure the target is left
// untouched.
bool parseRecord(const QString& text, Record* record)
{
    const int last = text.lastIndexOf(recordSeparator);
    if (last < 0)
        return false;
    // The guard matters at last == 0: a start position of -1 means the last character to
    // lastIndexOf(), which would search the whole text again.
    const int middle = last > 0 ? text.lastIndexOf(recordSeparator, last - 1) : -1;
    if (middle < 0)
        return false;
    Record r;
    r.name = text.left(middle);
    r.size = text.mid(middle + recordSeparator.size(), last - middle - recordSeparator.size());
    r.link = text.mid(last + recordSeparator.size()).trimmed();
    if (r.name.isEmpty() || r.link.isEmpty() || !isByteCount(r.size))
        return false;
    if (record)
        *record = r;
    return true;
}

QString descriptionJson(const QString& name, const QString& size, const QString& cloudId)
{
    // Built by concatenation: a "%1" in a name must stay as it is.
    return QStringLiteral("{\"name\": ") + jsonString(name) + QStringLiteral(",\"size\": ") + jsonString(size)
           + QStringLiteral(",\"cloudId\": ") + jsonString(cloudId) + QLatin1Char('}');
}

QString mailLink(const QString& link, const QString& sealedDescription)
{
    return link + QStringLiteral("&att=") + sealedDescription + QStringLiteral("&") + QStringLiteral("brelmond=1");
}

// Without a '/' lastIndexOf() gives -1, so the cut starts at 0 and the whole link is returned.
QString linkId(const QString& link)
{
    return link.mid(link.lastIndexOf(QLatin1Char('/')) + 1);
}

// Replaces all names in one pass over the template. Inserted values are not searched again, so a
// file called "DownloadLink.txt" keeps its name, which successive replace() calls would not
// ensure.
QString fillTemplate(const QString& templ, const QList<QPair<QString, QString>>& values)
{
    QString out;
    out.reserve(templ.size());
    int pos = 0;
    while (pos < templ.size()) {
        int best = -1;
        int bestIndex = -1;
        for (int i = 0; i < values.size(); ++i) {
            // An empty name would match at pos with length 0, and the loop would never advance.
            if (values.at(i).first.isEmpty())
                continue;
            const int at = templ.indexOf(values.at(i).first, pos);
            // The earliest match wins; at the same place the longer name.
            if (at >= 0
                && (best < 0 || at < best
                    || (at == best && values.at(i).first.size() > values.at(bestIndex).first.size()))) {
                best = at;
                bestIndex = i;
            }
        }
        if (best < 0) {
            out += templ.midRef(pos);
            break;
        }
        out += templ.midRef(pos, best - pos);
        out += values.at(bestIndex).second;
        pos = best + values.at(bestIndex).first.size();
    }
    return out;
}

BlockResult buildBlock(const QString& linkList, const BlockInput& input)
{
    BlockResult result;
    if (input.entryTemplate.trimmed().isEmpty() || input.blockTemplate.trimmed().isEmpty()) {
        result.errorText = QStringLiteral("the link block templates are missing");
        return result;
    }
    QString entries;
    for (const QString& text : linkList.split(listSeparator, Qt::SkipEmptyParts)) {
        Record r;
        if (!parseRecord(text, &r)) {
            result.refused << text;
            continue;
        }
        // The seal function must both set this flag and return a non-empty text; a missing
        // function therefore counts as a failure too.
        bool sealed = false;
        const QString description =
            input.seal ? input.seal(descriptionJson(r.name, r.size, input.cloudId), &sealed) : QString();
        if (!sealed || description.isEmpty()) {
            result.errorText = QStringLiteral("the description of \"%1\" could not be sealed").arg(r.name);
            return result;
        }
        // Only the displayed size is formatted; the sealed description above holds the plain byte
        // count.
        const QString size = input.sizeText ? input.sizeText(r.size) : r.size;
        // fillTemplate() inserts values as they are, so each is escaped here. The link is escaped
        // after mailLink() has completed it, so that its added '&' characters are covered as well.
        entries += fillTemplate(input.entryTemplate,
                                {{QStringLiteral("AttachName"), r.name.toHtmlEscaped()},
                                 {QStringLiteral("AttachSize"), size.toHtmlEscaped()},
                                 {QStringLiteral("DownloadLink"), mailLink(r.link, description).toHtmlEscaped()},
                                 {QStringLiteral("HtmlAttachmentId"), linkId(r.link).toHtmlEscaped()}});
        entries += QStringLiteral("\r\n");
        ++result.entries;
    }
    // Reached with an empty list as well as when every record was refused.
    if (result.entries == 0) {
        result.errorText = QStringLiteral("no usable download link");
        return result;
    }
    // The entries are already HTML and must not be escaped again; trimming takes off the line end
    // after the last one. An empty value for MailContent removes that name from the template.
    result.html = fillTemplate(input.blockTemplate, {{QStringLiteral("MailContent"), QString()},
                                                     {QStringLiteral("AttachmentsTitle"), input.blockTitle.toHtmlEscaped()},
                                                     {QStringLiteral("AttachmentsInfo"), entries.trimmed()}});
    result.ok = true;
    return result;
}

} // namespace cloudlinks
