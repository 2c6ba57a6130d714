/*
 * Turns stored mail records into the script and HTML text of the conversation page by filling
 * named placeholders in templates. dataScript repeats a template block for each mail, mainScript
 * fills in the values of the conversation as a whole, and pageHtml fills texts into HTML. All
 * three end in fillPlaceholders, which inserts values unchanged, so the caller must first bring
 * each value into the form its place needs: a script literal, a bare word or escaped HTML. The
 * state that can change between calls is the body cleaner, which dataScript consults for each mail
 * with an HTML body.
 */
#include "mail/reading/conversationPage.h"

#include "mail/message/htmlCleaner.h"

#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/scriptLiteral.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QVariant>

namespace conversationPage {

namespace {

// Returned by reference so that setBodyCleanerForTests can replace it. It starts empty, which
// makes dataScript use htmlCleaner::clean.
BodyCleaner& bodyCleaner()
{
    static BodyCleaner cleaner;
    return cleaner;
}
const QString marker = QStringLiteral("%%%");

QString text(const QSqlRecord& r, const char* column)
{
    return r.value(QLatin1String(column)).toString();
}

// Gives 1 or 0 for mainScript, where bare() gives the words true and false for dataScript.
QString flag(const QSqlRecord& r, const char* column)
{
    return r.value(QLatin1String(column)).toBool() ? QStringLiteral("1") : QStringLiteral("0");
}

QString bare(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString lit(const QString& s)
{
    return scriptStringLiteral(s);
}
} // namespace

// Works in one pass from left to right and never scans an inserted value again, so a mail text
// that itself contains a placeholder stays as written. With X set to 1, "a%%%X%%%b" becomes "a1b".
QString fillPlaceholders(const QString& text, const QHash<QString, QString>& values)
{
    QString out;
    out.reserve(text.size());
    int pos = 0;
    while (pos < text.size()) {
        const int open = text.indexOf(marker, pos);
        if (open < 0)
            break;
        const int close = text.indexOf(marker, open + marker.size());
        if (close < 0)
            break;
        const QString name = text.mid(open + marker.size(), close - open - marker.size());
        const auto it = values.constFind(name);
        // Opening and closing markers look alike, so the second marker of an unknown name may open
        // a real one. In "5%%%x%%%MailKey%%%" the name x is unknown, "5%%%x" is copied, and the
        // next round finds MailKey. As close lies beyond open, the position moves forward each
        // time.
        if (it == values.constEnd()) {
            // Not ours: keep the first marker and look again from the second.
            out += text.midRef(pos, close - pos);
            pos = close;
            continue;
        }
        out += text.midRef(pos, open - pos);
        out += it.value();
        pos = close + marker.size();
    }
    // Copies what follows the last filled placeholder, including a marker that has no partner.
    out += text.midRef(pos);
    return out;
}

QStringList attachmentPaths(const QString& column)
{
    return column.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
}

// Cuts the name after the first "-a-" when it has more than 19 characters:
// "0123456789012345-a-plan.pdf" has 27 and becomes "plan.pdf", while "x-a-b.txt" is kept whole.
QString attachmentDisplayName(const QString& fileName)
{
    const int at = fileName.indexOf(QLatin1String("-a-"));
    if (fileName.size() > 19 && at >= 0)
        return fileName.mid(at + 3);
    return fileName;
}

QString attachmentEntries(const QString& column)
{
    getUserAccountInfo info;
    QString out;
    for (const QString& path : attachmentPaths(column)) {
        // A path that no longer leads to a file is left out, so the page lists only attachments
        // present on disk.
        const QFileInfo fi(path);
        if (!fi.isFile())
            continue;
        // The three values go into one arg() call, which replaces them together; chained calls
        // would take a "%2" inside a file name for a place to fill. Each entry ends in a comma,
        // and the surrounding brackets are left to the template.
        out += QStringLiteral("{name:%1,size:%2,url:%3},")
                   .arg(lit(attachmentDisplayName(fi.fileName())),
                        lit(info.getSizeWithUnit(QString::number(fi.size()))), lit(path));
    }
    return out;
}

// Takes the first ten characters and the hours and minutes from the last eight: "2024-05-06
// 07:08:09" gives "2024-05-06 07:08". What stands between the two parts does not matter.
QString dateTimeNumber(const QString& date)
{
    return date.left(10) + QLatin1Char(' ') + date.right(8).left(5);
}

// Shared with the quick-reply slot of the conversation view, so the page offers an answer in the
// same boxes in which the slot accepts one.
bool isReplyBox(const QString& box)
{
    return box == mailboxInbox || box == mailboxEncrypt;
}

QString dataScript(const QString& templateText, const QList<QSqlRecord>& oldestFirst,
                   const std::function<QString(const QString&)>& quickReplyText)
{
    // The outermost brackets bound the repeated block, so inner ones stay part of it:
    // "d=[{a:[]}];" splits into "d=[", "{a:[]}" and "];". Without such a pair the whole template
    // is the block.
    const int first = templateText.indexOf(QLatin1Char('['));
    const int last = templateText.lastIndexOf(QLatin1Char(']'));
    QString head, block, tail;
    if (first < 0 || last < first) {
        block = templateText.trimmed();
    } else {
        head = templateText.left(first + 1);
        block = templateText.mid(first + 1, last - first - 1).trimmed();
        tail = templateText.mid(last);
    }

    getUserAccountInfo info;
    QString blocks;
    for (const QSqlRecord& r : oldestFirst) {
        const QStringList from = info.getMailAddressList(text(r, "sendercomplete"));
        const QString quick = text(r, "quickreplycontent");
        const bool replyBox = isReplyBox(text(r, "boxtype"));
        // The body frame is sandboxed; the cleaner comes on top of it. A mail
        // with only a plain body shows that text, escaped, its lines kept.
        QString content = text(r, "content");
        // In the plain-text branch escaping must come before the line breaks are replaced, or the
        // inserted br tags would be escaped as well. Turning CR LF into LF first leaves one break
        // for each line end.
        if (!content.isEmpty())
            content = bodyCleaner() ? bodyCleaner()(content) : htmlCleaner::clean(content);
        else
            content = text(r, "textplain").toHtmlEscaped().replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                          .replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        // The names of each recipient field apart; all of them, separated,
        // for the one line of all recipients.
        const QString toNames = info.getNameListFromAddresses(text(r, "receiver"));
        const QString ccNames = info.getNameListFromAddresses(text(r, "cc"));
        const QString bccNames = info.getNameListFromAddresses(text(r, "bcc"));
        QStringList everyone;
        for (const QString& names : {toNames, ccNames, bccNames})
            if (!names.isEmpty())
                everyone << names;
        // attachmentList is ready-made script and goes in without lit(). BCanReply and BIsReplayed
        // are both false outside the reply boxes; inside them exactly one is true, depending on
        // whether quickreplycontent is empty. With no sender address, from.value(0) gives an empty
        // string.
        const QHash<QString, QString> values{
            {QStringLiteral("MailKey"), lit(text(r, "mailid"))},
            {QStringLiteral("SenderNick"), lit(text(r, "sendernick"))},
            {QStringLiteral("ReceiversNick"), lit(everyone.join(QStringLiteral("; ")))},
            {QStringLiteral("ToNick"), lit(toNames)},
            {QStringLiteral("CcNick"), lit(ccNames)},
            {QStringLiteral("BccNick"), lit(bccNames)},
            {QStringLiteral("DateTimeNumber"), lit(dateTimeNumber(text(r, "date")))},
            {QStringLiteral("FromValue"), lit(from.value(0))},
            {QStringLiteral("ToValue"), lit(text(r, "receiver"))},
            {QStringLiteral("CcValue"), lit(text(r, "cc"))},
            {QStringLiteral("BccValue"), lit(text(r, "bcc"))},
            {QStringLiteral("DateTime"), lit(text(r, "date"))},
            {QStringLiteral("SizeValue"), lit(text(r, "size"))},
            {QStringLiteral("TextPlain"), lit(text(r, "textplain"))},
            {QStringLiteral("Content"), lit(content)},
            {QStringLiteral("attachmentList"), attachmentEntries(text(r, "attachment"))},
            {QStringLiteral("BCanReply"), bare(replyBox && quick.isEmpty())},
            {QStringLiteral("BIsReplayed"), bare(replyBox && !quick.isEmpty())},
            {QStringLiteral("Style"), lit(quick)},
            {QStringLiteral("Msg"), lit(quick.isEmpty() ? QString() : quickReplyText(quick))},
            {QStringLiteral("readState"), bare(r.value(QStringLiteral("readflag")).toBool())},
            {QStringLiteral("starState"), bare(r.value(QStringLiteral("starflag")).toBool())},
            {QStringLiteral("lockState"), bare(r.value(QStringLiteral("islock")).toBool())},
        };
        blocks += fillPlaceholders(block, values);
    }
    // Without brackets in the template there is no frame to put back, so the filled blocks are
    // returned alone.
    if (head.isEmpty() && tail.isEmpty())
        return blocks;
    return head + QLatin1Char('\n') + blocks + QLatin1Char('\n') + tail;
}

// The state names also occur in dataScript but are filled as 1 or 0 here, so the two templates
// cannot swap their placeholders. The ids become one literal, joined by commas.
QString mainScript(const QString& templateText, const QSqlRecord& source, const QString& account,
                   const QStringList& mailIds, const QString& portrait)
{
    const QHash<QString, QString> values{
        {QStringLiteral("Subject"), lit(text(source, "subject"))},
        {QStringLiteral("Portrait"), lit(portrait)},
        {QStringLiteral("readState"), flag(source, "readflag")},
        {QStringLiteral("lockState"), flag(source, "islock")},
        {QStringLiteral("starState"), flag(source, "starflag")},
        {QStringLiteral("userName"), lit(account)},
        {QStringLiteral("mailId"), lit(mailIds.join(QLatin1Char(',')))},
        {QStringLiteral("showLock"), isReplyBox(text(source, "boxtype")) ? QStringLiteral("1") : QStringLiteral("0")},
    };
    return fillPlaceholders(templateText, values);
}

// The cleaner is shared by later dataScript calls and stays until it is set again; an empty one
// brings htmlCleaner::clean back.
void setBodyCleanerForTests(BodyCleaner cleaner)
{
    bodyCleaner() = std::move(cleaner);
}

// The values are escaped but the template is not, so markup belongs in the template; a text
// holding "a & b" arrives as "a &amp; b".
QString pageHtml(const QString& templateText, const QHash<QString, QString>& texts)
{
    QHash<QString, QString> escaped;
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it)
        escaped.insert(it.key(), it.value().toHtmlEscaped());
    return fillPlaceholders(templateText, escaped);
}

} // namespace conversationPage
