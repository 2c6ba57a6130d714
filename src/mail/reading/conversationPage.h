#pragma once
// The conversation page's generated files, made from the installed
// templates and the stored mail rows. Every value of a mail goes into the
// scripts as a complete string literal (or a bare true/false), so nothing a
// mail holds can end a literal, break a line or close the script element;
// placeholders are filled in one pass, so a value that looks like a
// placeholder stays as it is.

#include <QHash>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include <functional>

namespace conversationPage {

// Every "%%%name%%%" of text whose name is a key of values becomes the
// value; other text, unknown names included, stays. One pass: values are
// never searched again.
QString fillPlaceholders(const QString& text, const QHash<QString, QString>& values);

// The attachment column as the parser stores it: one local path per line
// (a comma belongs to a name).
QStringList attachmentPaths(const QString& column);
// The name an attachment file shows: a stored "<16 characters>-a-<name>"
// loses its prefix; shorter names stay whole.
QString attachmentDisplayName(const QString& fileName);
// A run of object literals {name:"..",size:"..",url:".."}, one per
// existing regular file, each ending in ",".
QString attachmentEntries(const QString& column);

// "yyyy-MM-dd(ddd) hh:mm:ss" -> "yyyy-MM-dd hh:mm".
QString dateTimeNumber(const QString& date);

// data.js: the block between the first "[" and the last "]" of the template,
// filled once per mail (oldest first) and the copies joined in that order.
// quickReplyText gives the shown text of a quick-reply key.
// The HTML bodies pass through this before they go into the page (by
// default the allow-list cleaner, with the picture rule of each mail's box
// and id). Tests of the page's own defences install one that keeps a body
// as it is; an empty function restores the cleaner.
using BodyCleaner = std::function<QString(const QString& html)>;
void setBodyCleanerForTests(BodyCleaner cleaner);

// pictureFiles, when given, gets the local files the cleaned bodies show
// besides the stored parts: the only ones the page may load beyond those.
QString dataScript(const QString& templateText, const QList<QSqlRecord>& oldestFirst,
                   const std::function<QString(const QString&)>& quickReplyText,
                   QStringList* pictureFiles = nullptr);

// main.js for the conversation whose oldest mail is source.
QString mainScript(const QString& templateText, const QSqlRecord& source, const QString& account,
                   const QStringList& mailIds, const QString& portrait);

// detailed.html: the page's fixed texts, HTML-escaped, and the page's
// policy in its head when the template (an older copy) brings none.
QString pageHtml(const QString& templateText, const QHash<QString, QString>& texts);

// Boxes whose mails take quick replies and show the lock.
bool isReplyBox(const QString& box);

} // namespace conversationPage
