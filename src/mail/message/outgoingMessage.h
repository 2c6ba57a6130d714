#pragma once
// The outgoing mail of the compose window as plain values: the row that
// shows it in the Sending or Drafts box and the MIME file a sending job
// transmits. Nothing here touches a widget, so the file can be built on a
// worker thread (the builder's folding switch is per thread).

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "public/mail_message.h"

class CMimeMessage;

struct OutgoingMail
{
    QString account;          // the sending address
    QString senderName;       // settingInfoTable "sendername"; may be empty
    QStringList to, cc, bcc;  // entries as typed: "a@x", "nick<a@x>", "Smith, John <a@x>"
    QString subject;
    QString plainText;
    QString html;             // the editor HTML, local pictures as file:/// URLs
    QString linkBlock;        // big-attachment links; when set they replace the attachments
    QStringList attachments;  // local paths
    QString inReplyTo;        // source mail's "messageid" (replies only)
    QString references;       // source mail's "referenceid" (replies only)
    QString sendId;
    QString messageIdDomain;
    QDateTime date;           // invalid: now
};

struct OutgoingBuildResult
{
    // Why a build failed, for the text the window shows in its language.
    enum class Failure {
        None,
        FileUnreadable,   // failedPath: a picture or an attachment
        FileNotWritten,   // failedPath: the mail file
        NoKeys,           // no key pair for the sender
        KeyRefused,       // the private key did not seal the content key
        SealFailed,       // another step of the encryption
    };
    bool ok = false;
    Failure failure = Failure::None;
    QString failedPath;
    QString errorText;              // for the log: names the file that failed
    QStringList envelopeRecipients; // bare addresses of To, Cc and Bcc, each once
    QString recipientText;          // To, then ","+Cc, then ","+Bcc, each joined by CR LF
    QString sendId;                 // the id the file is named by (with "_f"/"_X" when encrypted)
};

struct OutgoingEncryption
{
    QString publicKey;   // PEM bodies of the sender's key pair
    QString privateKey;
    bool burn = false;
    bool disableForwarding = false;
    // The teaser for readers that cannot open the mail: title, text (HTML,
    // line breaks as "<br>") and the installed page with its placeholders
    // "TipTitle" and "TipContent" (empty: the text alone).
    QString teaserTitle;
    QString teaserText;
    QString teaserPage;
};

namespace outgoing {

// The bare address of an entry ("nick<a@x>" -> "a@x").
QString bareAddress(const QString& entry);
// The display name of an entry, empty when there is none.
QString displayName(const QString& entry);
// One address-list header value: display names quoted, non-ASCII names as
// encoded words (GBK, UTF-8 where GBK lacks a character). ASCII only.
QByteArray addressListValue(const QStringList& entries);
// An RFC 2047 word for text that is not plain ASCII, else the text itself.
QByteArray encodedWords(const QString& text);

// Rewrites every file:/// picture of the HTML to a "cid:" reference and
// returns the distinct local paths in order of first appearance. Pictures
// with the same name in different folders get different ids.
QStringList convertLocalImagesToCid(QString& html);
QString contentIdForPath(const QString& path);

QString messageId(const QString& sendId, const QString& domain);
QString recipientText(const OutgoingMail& mail);

// The ids of a References or In-Reply-To text, each in angle brackets as
// they travel ("a@x <b@y>" -> "<a@x> <b@y>"); the store keeps Message-IDs
// without them.
QStringList messageIdList(const QString& text);
// The name an attachment travels under: its own, not the stored copy's
// ("<16 characters>-a-report.pdf" -> "report.pdf"), as the window shows it.
QString attachmentNameForPath(const QString& path);

// Fills the message; false with errorText (and failure, failedPath of
// *result when given) set when a picture or an attachment cannot be read.
// Bcc is never a header field.
bool buildMessage(const OutgoingMail& mail, CMimeMessage& message, QString* errorText,
                  OutgoingBuildResult* result = nullptr);
// Builds and writes the message to path (CR LF line ends, the builder's form).
// Nothing is left at path on failure.
OutgoingBuildResult writeMailFile(const OutgoingMail& mail, const QString& path);

// The encrypted mail: the inner message (no Bcc, no Message-ID) sealed into
// "<id>.brelmond" inside an envelope with the teaser; written to
// folder/<id>.eml, id = sendId with the ending of the flags.
OutgoingBuildResult writeEncryptedMailFile(const OutgoingMail& mail, const OutgoingEncryption& encryption,
                                           const QString& folder);
// Every occurrence of the placeholders replaced; an empty page gives the text.
QString fillTeaserPage(const QString& page, const QString& title, const QString& text);
// The sender, To and Cc addresses that may open an encrypted mail.
QString encryptionParticipants(const OutgoingMail& mail);

// The byte count of the row's size column: the HTML's characters, the
// attachment files and every distinct local picture (missing files count 0).
qint64 outgoingSize(const QString& html, const QStringList& attachments);

// The attachment total against the send limits (each "strictly above").
enum class SizeVerdict { Fits, NeedsCloud, TooBig };
constexpr qint64 encryptedCloudLimit = 20971520;    // 20 MiB
constexpr qint64 encryptedTooBigLimit = 209715200;  // 200 MiB
constexpr qint64 plainCloudLimit = 37748736;        // 36 MiB
constexpr qint64 plainTooBigLimit = 377487360;      // 360 MiB
SizeVerdict sizeVerdict(qint64 attachmentTotal, bool encrypted);
// The sum of the files' sizes, 64-bit; missing files count 0.
qint64 attachmentsTotalSize(const QStringList& paths);

struct RowFlags
{
    bool encrypt = false;
    bool burn = false;
    bool disableForwarding = false;
};

// The row of mailInfoTable for a mail of the window. sizeText is the
// formatted size; noSubjectText stands in for an empty subject.
mail_message outgoingRow(const OutgoingMail& mail, const QString& box, const QString& rowId,
                         const RowFlags& flags, const QString& sizeText,
                         const QString& noSubjectText, const QDateTime& when);

} // namespace outgoing
