#pragma once
// mail/: one mail: the MIME parser below, the stored-mail parse, the MIME
// builder (mime/) and the encrypted-mail format; the GUI windows of the mail
// page live here too. The mail code below the GUI may use public/,
// encryption/ and platform/; never thread/ or the GUI.
//
// Turns one received raw mail into a mail_message: header fields, the plain
// and HTML bodies, attachments saved below "Download/" and listed, inline
// images pointed at their saved files, and encrypted bodies opened on the
// way. Built on the stack for one mail, in the thread that received it.
//
// Where the code is: MimeParse.cpp (the part walk, saving, decryption, file
// names), MimeParse_header.cpp (structured header values), MimeParse_raw.cpp
// (raw-mail normalising), MimeParse_text.cpp (header bytes, charsets, the
// subject), MimeParse_date.cpp (dates), MimeParse_address.cpp (address
// lists); MimeParse_p.h what they share. The quoted-printable and
// encoded-word decoders are the shared ones of public/ (QuotedPrintable.h,
// encodedWords.h).

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <string>

#include "public/mail_message.h"

namespace mimetic {
class MimeEntity;
}

// One structured header value such as a Content-Type: the leading token and
// its parameters, with quoted strings, comments and RFC 2231 continuations
// and charsets resolved.
struct MimeHeaderValue
{
    QString token;                           // "text/plain", "attachment", ... (as written)
    QVector<QPair<QString, QString>> params; // lower-case names, decoded values

    QString param(const QString& lowerName) const;
    bool hasParam(const QString& lowerName) const;
    static MimeHeaderValue parse(const QByteArray& raw);
};

// One entry of an address list: the display name (decoded) and the bare
// address, either of which may be empty.
struct MailAddress
{
    QString name;
    QString address;
};

class MimeParse : public QObject
{
    Q_OBJECT
public:
    MimeParse();

    // Fills `mail` from the raw text. The caller has reset the record and set
    // its id, box and size; with bMailAttachmentDownload false only the
    // header fields are read. The byte form keeps 8-bit parts exact and is
    // the one to prefer; the text form is read as its UTF-8 bytes.
    // `inputDone`, when given, runs as soon as the parse holds nothing of
    // `raw` any more (the library has its own copy), so that a receiver can
    // free the reply buffer behind `raw` while a big mail's parts are still
    // being decoded. Not called when the parse ends early.
    void dismemberMime(const QString& account, const QByteArray& raw, mail_message& mail,
                       const std::function<void()>& inputDone = {});
    void dismemberMime(const QString& account, const QString& raw, mail_message& mail);

    // Opens an encrypted mail body. Returns the inner MIME message, or
    // decryptFailedText. Sets the burn or forwarding flag of the record from
    // the envelope header whenever the header can be read. `participants`:
    // the sender, To and Cc addresses in any decoration, ',' or ';' separated.
    QString decryptMail(const QString& body, mail_message& mail, const QString& participants);
    bool decryptMailBytes(const QByteArray& body, mail_message& mail, const QString& participants,
                          QByteArray& inner);

    // Walks the parts of a decrypted inner message into the record; its own
    // header fields are not read (the outer ones stay).
    void parseDecryptedMail(const QString& inner, mail_message& mail);
    void parseDecryptedMail(const QByteArray& inner, mail_message& mail);

    // ---- building blocks, public so that they can be checked one by one

    // Makes the raw text safe for the MIME library: attached messages become
    // opaque parts (so they are saved whole, not parsed into the record), and
    // over-long header lines and over-deep nesting are cut. Returns `raw`
    // itself (shared, no copy) when nothing had to change.
    static QByteArray normalizeRawMail(const QByteArray& raw);
    static QByteArray boundNestedEntities(const QByteArray& text);

    // RFC 5322 address list (quotes, comments, groups, encoded words; ';' is
    // accepted as a separator too).
    static QVector<MailAddress> parseAddressList(const QString& value);
    // Display form: entries "name<address>" joined by "; ". A missing name
    // becomes the part of the address before '@'; a name holding ',', ';' or
    // '"' is quoted so that the entry stays one.
    static QString decodeAddressList(const QString& value);
    static QString formatAddressList(const QVector<MailAddress>& list);
    // The older clients' reading of a list (every ',' a separator, quotes
    // dropped); only used to derive their form of the participant key.
    static QString decodeAddressListLegacy(const QString& value);
    // EncodedWords::decode (public/encodedWords.h) plus the no-subject text
    // for an empty result.
    static QString decodeSubject(const QString& text);
    // "yyyy-MM-dd(ddd) hh:mm:ss" in the sender's wall-clock time (English day
    // names); the current time when the text cannot be read.
    static QString parseMailDate(const QString& field);
    // Header bytes as text: UTF-8 when valid, else the deployment's 8-bit
    // code page (GB18030).
    static QString headerBytesToText(const QByteArray& bytes);
    // Bytes in a named charset: receivedTextInCharset (public/charsetCodec.h).
    // Quoted-printable bodies go through QuotedPrintable::decode with the
    // Received options.
    static QString decodeCharset(const QByteArray& bytes, const QString& charset);
    // A name from a mail as one safe file-name component; empty when nothing
    // usable is left.
    static QString safeFileComponent(const QString& name);
    // The stored copy of a mail: appDataPath + "/eml/" + account + "/" + id,
    // both made safe (percent-encoded, so different ids stay different).
    static QString storedCopyPath(const QString& account, const QString& mailId);
    static QString safePathComponent(const QString& text);
    // A header alone: whether its Content-Type (multipart/mixed) says the
    // body holds attachments.
    static bool headerAnnouncesAttachments(const QByteArray& header);

    // The files this parse has saved and listed, in order.
    QStringList savedFiles() const { return m_savedFiles; }

    // At most this many parts of one mail are written to disk; further ones
    // are counted, logged and named in a notice appended to the bodies.
    static constexpr int kMaxSavedParts = 10000;
    // Lowers the limit for one parse (tests use a small mail for it).
    void setMaxSavedParts(int limit) { m_maxSavedParts = limit; }
    // Parts of the last parse that the limit kept off the disk.
    int unsavedParts() const { return m_unsavedParts; }

private:
    struct PartInfo;

    // `raw` is released as soon as the library has read it.
    void parseRaw(const QString& account, QByteArray& raw, mail_message& mail,
                  const std::function<void()>& inputDone = {});
    void parseHeaderFields(const mimetic::MimeEntity& top, const QByteArray& raw, mail_message& mail);
    void walkBody(const mimetic::MimeEntity& entity, mail_message& mail);
    void parseMimePart(const mimetic::MimeEntity& part, mail_message& mail, int depth, bool inDigest);
    void showTextBeforeDelimiter(const std::string& bytes, const PartInfo& info, mail_message& mail);
    void dispatchMimePart(const mimetic::MimeEntity& part, const PartInfo& info, mail_message& mail);
    void handleAttachmentPart(const mimetic::MimeEntity& part, const PartInfo& info, mail_message& mail);
    void openEncryptedAttachment(const QString& name, const QByteArray& data, const PartInfo& info,
                                 mail_message& mail);
    void saveAttachment(const QString& name, const QByteArray& body, const QString& transferEncoding,
                        const QString& contentId);
    void replaceInlineImages(mail_message& mail);
    QString uniqueSavedName(const QString& name);
    QString attachmentSeed(const mail_message& mail) const;
    QString legacyParticipants() const;

    static QString getAttachmentName(const PartInfo& info);
    static QString decodeBodyText(const QByteArray& body, const QString& transferEncoding,
                                  const QString& charset);

    bool m_decryptedBody = false;           // bodies come from a decrypted inner message
    QMap<QString, QString> m_inlineImages;  // content id -> full path of the saved file
    QStringList m_savedFiles;               // full paths, in saving order
    QString m_account;

    QString m_seed;                         // prefix of saved names, from account and mail id
    bool m_downloadFolderReady = false;
    QSet<QString> m_usedNames;              // saved names of this mail, for numbering
    QHash<QString, int> m_nextNumber;       // name -> first duplicate number still to try
    int m_maxSavedParts = kMaxSavedParts;
    int m_savedParts = 0;
    int m_unsavedParts = 0;
    QVector<MailAddress> m_participants;    // From, To and Cc as parsed
    QString m_rawFrom, m_rawTo, m_rawCc;    // header texts, for the older clients' key
};
