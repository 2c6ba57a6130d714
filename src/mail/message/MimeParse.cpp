#include "mail/message/MimeParse.h"
#include "mail/message/MimeParse_p.h"
#include "public/encodedWords.h"
#include "public/QuotedPrintable.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>
#include <QUrl>

#include <cstring>
#include <strings.h>
#include <exception>

#include <mimetic/mimetic.h>
#include <openssl/evp.h>

#include "encryption/digests.h"
#include "mail/message/EncryptedMail.h"
#include "public/constants.h"

using namespace MimeParsePrivate;

namespace {

QString noReceiverText()
{
    return QCoreApplication::translate("Tavix", "mailInfo_noReceiver", "mailInfoNoReceiver");
}

QString partsNotSavedText()
{
    return QCoreApplication::translate("Tavix", "mailInfo_partsNotSaved", "mailInfoPartsNotSaved");
}

// The values of the named fields (the first of each name) in one walk over
// the header; `present[i]` tells a missing field from an empty one.
template <int N>
void collectFields(const mimetic::Header& header, const char* const (&names)[N], QByteArray (&values)[N],
                   bool (&present)[N])
{
    for (int i = 0; i < N; ++i)
        present[i] = false;
    int found = 0;
    for (const mimetic::Field& f : header) {
        const char* name = f.name().c_str();
        for (int i = 0; i < N; ++i) {
            if (!present[i] && strcasecmp(name, names[i]) == 0) {
                const std::string v = f.value();
                values[i] = QByteArray(v.data(), int(v.size()));
                present[i] = true;
                if (++found == N)
                    return;
                break;
            }
        }
    }
}

// The value of a field in a raw header block (folded lines joined with one
// blank); a null array when the block has no such field.
QByteArray headerBlockField(const QByteArray& block, const char* name)
{
    const char* d = block.constData();
    const char* end = d + block.size();
    const char* p = d;
    const size_t nameLen = std::strlen(name);
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = eol ? eol : end;
        if (ciStartsWith(p, lineEnd, name)) {
            const char* q = p + nameLen;
            while (q < lineEnd && isBlank(*q))
                ++q;
            if (q < lineEnd && *q == ':') {
                QByteArray value(q + 1, int(lineEnd - q - 1));
                const char* next = eol ? eol + 1 : end;
                while (next < end && isBlank(*next)) {
                    const char* e2 = static_cast<const char*>(std::memchr(next, '\n', size_t(end - next)));
                    const char* l2 = e2 ? e2 : end;
                    value += ' ';
                    value += QByteArray(next, int(l2 - next)).trimmed();
                    next = e2 ? e2 + 1 : end;
                }
                return value.trimmed();
            }
        }
        p = eol ? eol + 1 : end;
    }
    return QByteArray();
}

// Length of the header block: up to and including the line end of its last
// field (LF or CR LF line ends), or a bounded start of a text that has no
// empty line.
int headerBlockLength(const QByteArray& text)
{
    const char* d = text.constData();
    const int n = text.size();
    int pos = 0;
    while (pos < n) {
        const char* nl = static_cast<const char*>(std::memchr(d + pos, '\n', size_t(n - pos)));
        if (!nl)
            break;
        const int at = int(nl - d);
        if (at + 1 < n && d[at + 1] == '\n')
            return at + 1;
        if (at + 2 < n && d[at + 1] == '\r' && d[at + 2] == '\n')
            return at + 1;
        pos = at + 1;
    }
    return qMin(n, 4 * kMaxHeaderField);
}

// A header block as the library needs it: it adds a field only when the next
// line has begun, so the block gets a line end and an empty line.
QByteArray terminatedHeader(const QByteArray& block)
{
    QByteArray out = block;
    if (out.isEmpty() || (!out.endsWith('\n') && !out.endsWith('\r')))
        out += "\r\n";
    out += "\r\n";
    return out;
}

// Length of a leading mbox envelope line ("From sender date"), its line end
// included; 0 when the text does not start with one.
int envelopeLineLength(const QByteArray& text)
{
    if (!text.startsWith("From "))
        return 0;
    const char* d = text.constData();
    const int n = text.size();
    int i = 5;
    while (i < n && d[i] != '\n' && d[i] != '\r')
        ++i;
    if (i < n && d[i] == '\r' && i + 1 < n && d[i + 1] == '\n')
        return i + 2;
    return i < n ? i + 1 : n;
}

// Appends one inline text part to the parts shown before it.
void appendTextPart(QString& shown, const QString& text, bool html)
{
    if (shown.isEmpty()) {
        shown = text;
        return;
    }
    if (html) {
        shown += QLatin1String("<hr>") + text;
        return;
    }
    if (!shown.endsWith(QLatin1Char('\n')))
        shown += QLatin1String("\r\n");
    shown += QLatin1String("----------\r\n") + text;
}

QString lowerToken(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes).trimmed().toLower();
}

// A character that may continue a content id after "cid:" in HTML.
bool isCidChar(QChar c)
{
    static const QString extra = QStringLiteral("@._-$%+=~!#*/");
    return c.isLetterOrNumber() || extra.contains(c);
}


// Base64 body bytes handed to `sink` in pieces. Well-formed bodies (lines
// of whole 4-character groups, padding only at the end) go line by line
// through OpenSSL's block decoder; false for anything else, which callers
// then give to Qt's decoder (that one skips foreign characters).
template <typename Sink>
bool decodeBase64Lines(const QByteArray& body, Sink&& sink)
{
    const char* p = body.constData();
    const char* const end = p + body.size();
    QByteArray stage(qMin(body.size() / 4 * 3 + 3, 1 << 20), Qt::Uninitialized);
    unsigned char* const first = reinterpret_cast<unsigned char*>(stage.data());
    unsigned char* o = first;
    const int room = stage.size();
    bool padded = false;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = nl ? nl : end;
        const char* contentEnd = lineEnd;
        while (contentEnd > p && (contentEnd[-1] == '\r' || isBlank(contentEnd[-1])))
            --contentEnd;
        const int len = int(contentEnd - p);
        if (len > 0) {
            if (padded || len % 4 != 0)
                return false;
            if (len / 4 * 3 > room)
                return false;  // one line longer than the stage: let Qt have it
            if (room - int(o - first) < len / 4 * 3) {
                sink(reinterpret_cast<const char*>(first), int(o - first));
                o = first;
            }
            const int n = EVP_DecodeBlock(o, reinterpret_cast<const unsigned char*>(p), len);
            if (n < 0)
                return false;
            const int pad = (p[len - 1] == '=') + (p[len - 2] == '=');
            padded = pad > 0;
            o += n - pad;
        }
        p = nl ? nl + 1 : end;
    }
    if (o > first)
        sink(reinterpret_cast<const char*>(first), int(o - first));
    return true;
}

// The same into one buffer, for bodies that are kept in memory.
QByteArray decodeBase64Body(const QByteArray& body)
{
    const char* p = body.constData();
    const char* const end = p + body.size();
    QByteArray out(body.size() / 4 * 3 + 3, Qt::Uninitialized);
    unsigned char* o = reinterpret_cast<unsigned char*>(out.data());
    bool padded = false;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = nl ? nl : end;
        const char* contentEnd = lineEnd;
        while (contentEnd > p && (contentEnd[-1] == '\r' || isBlank(contentEnd[-1])))
            --contentEnd;
        const int len = int(contentEnd - p);
        if (len > 0) {
            const int n = padded || len % 4 != 0
                              ? -1
                              : EVP_DecodeBlock(o, reinterpret_cast<const unsigned char*>(p), len);
            if (n < 0)
                return QByteArray::fromBase64(body);
            const int pad = (p[len - 1] == '=') + (p[len - 2] == '=');
            padded = pad > 0;
            o += n - pad;
        }
        p = nl ? nl + 1 : end;
    }
    out.resize(int(reinterpret_cast<char*>(o) - out.data()));
    return out;
}

} // namespace

// ---------------------------------------------------------------- part info

struct MimeParse::PartInfo
{
    QString type;                // lower-case "type/subtype"; "text/plain" by default
    MimeHeaderValue contentType;
    MimeHeaderValue disposition;
    QString transferEncoding;    // lower-case, empty when absent
    QString description;
    QString contentId;           // without "<" and ">"
    bool hasContentId = false;
    bool opaqueMessage = false;  // an attached message kept whole

    bool isMultipart() const { return type.startsWith(QLatin1String("multipart/")); }
    QString subtype() const { return type.mid(type.indexOf(QLatin1Char('/')) + 1); }

    // `inDigest`: the part is a direct child of a multipart/digest, where a
    // part without Content-Type is an attached message (RFC 2046 5.1.5).
    static PartInfo read(const mimetic::Header& h, bool inDigest = false)
    {
        PartInfo info;
        static const char* const names[] = {"Content-Type", "Content-Disposition", "Content-Transfer-Encoding",
                                            "Content-Description", "Content-ID"};
        QByteArray values[5];
        bool present[5];
        collectFields(h, names, values, present);
        info.contentType = MimeHeaderValue::parse(values[0]);
        info.type = info.contentType.token.toLower();
        const int slash = info.type.indexOf(QLatin1Char('/'));
        // A missing or unreadable type is text/plain (RFC 2045).
        if (!present[0] && inDigest)
            info.type = QString::fromLatin1(kOpaqueMessageType);
        else if (!present[0] || slash <= 0 || slash == info.type.size() - 1)
            info.type = QStringLiteral("text/plain");
        info.opaqueMessage = info.type == QLatin1String(kOpaqueMessageType);
        if (present[1])
            info.disposition = MimeHeaderValue::parse(values[1]);
        info.transferEncoding = lowerToken(values[2]);
        if (present[3])
            info.description = EncodedWords::decode(headerBytesToText(values[3]).trimmed());
        info.hasContentId = present[4];
        info.contentId = QString::fromLatin1(values[4]).trimmed().remove(QLatin1Char('<')).remove(QLatin1Char('>'));
        if (info.contentId.isEmpty())
            info.hasContentId = false;
        return info;
    }
};

// ---------------------------------------------------------------- class

MimeParse::MimeParse()
    : QObject(nullptr)
{
}

void MimeParse::dismemberMime(const QString& account, const QString& raw, mail_message& mail)
{
    QByteArray bytes = raw.toUtf8();
    parseRaw(account, bytes, mail);
}

void MimeParse::dismemberMime(const QString& account, const QByteArray& raw, mail_message& mail,
                              const std::function<void()>& inputDone)
{
    QByteArray shared = raw;  // shares the caller's bytes, no copy
    parseRaw(account, shared, mail, inputDone);
}

void MimeParse::parseRaw(const QString& account, QByteArray& raw, mail_message& mail,
                         const std::function<void()>& inputDone)
{
    if (raw.isEmpty()) {
        qDebug() << "exit mime parse for empty mail.";
        return;
    }
    m_decryptedBody = false;
    m_inlineImages.clear();
    m_savedFiles.clear();
    m_usedNames.clear();
    m_nextNumber.clear();
    m_savedParts = 0;
    m_unsavedParts = 0;
    m_account = account;

    // Mails stored in mbox form start with an envelope line; the library
    // would take it for the start of the body.
    if (const int envelope = envelopeLineLength(raw))
        raw = raw.mid(envelope);

    const bool full = mail.bMailAttachmentDownload;
    QByteArray text = normalizeRawMail(full ? raw : raw.left(headerBlockLength(raw)));

    // The header block, for fields the library could not read.
    QByteArray headerBlock = text.left(headerBlockLength(text));

    mimetic::MimeEntity top;
    try {
        if (full) {
            top.load(text.constData(), text.constData() + text.size());
        } else {
            const QByteArray block = terminatedHeader(headerBlock);
            top.load(block.constData(), block.constData() + block.size());
        }
    } catch (const std::exception& e) {
        qWarning() << "mime parse failed:" << e.what();
        return;
    } catch (...) {
        qWarning() << "mime parse failed";
        return;
    }
    // The library holds its own copy of the parts; a text converted for this
    // parse is not needed any more.
    text = QByteArray();
    raw = QByteArray();
    if (inputDone) {
        // The header block may still be a view of the input (a mail that
        // is all header); it must own its bytes before the input goes.
        headerBlock = QByteArray(headerBlock.constData(), headerBlock.size());
        inputDone();
    }

    parseHeaderFields(top, headerBlock, mail);
    if (!full) {
        // Only the header is here: its Content-Type tells whether the body
        // holds attachments; the whole mail corrects it when it arrives.
        mail.bMailAttachMark = headerAnnouncesAttachments(headerBlock);
        return;
    }

    m_seed = attachmentSeed(mail);
    walkBody(top, mail);
    replaceInlineImages(mail);
    if (m_unsavedParts > 0) {
        qWarning().noquote() << QStringLiteral("attachments not saved: %1 parts beyond the limit of %2 per mail")
                                    .arg(m_unsavedParts)
                                    .arg(m_maxSavedParts);
        const QString notice = QStringLiteral("[%1: %2]").arg(partsNotSavedText()).arg(m_unsavedParts);
        // The notice is a line of its own at the end of each body shown.
        QString& plain = mail.qstrMailTextPlain;
        if (!plain.isEmpty() && !plain.endsWith(QLatin1Char('\n')))
            plain += QLatin1String("\r\n");
        plain += notice;
        if (!mail.qstrMailContent.isEmpty())
            mail.qstrMailContent += QStringLiteral("<p>") + notice.toHtmlEscaped() + QStringLiteral("</p>");
    }
    mail.qstrMailAttachment = m_savedFiles.join(QStringLiteral("\r\n"));
    mail.bMailAttachMark = !m_savedFiles.isEmpty();
}

void MimeParse::parseHeaderFields(const mimetic::MimeEntity& top, const QByteArray& headerBlock,
                                  mail_message& mail)
{
    static const char* const names[] = {"From", "To", "Cc", "Subject", "Date", "Message-ID", "In-Reply-To",
                                        "References"};
    QByteArray values[8];
    bool present[8];
    collectFields(top.header(), names, values, present);
    auto field = [&](const char* name) {
        int i = 0;
        while (std::strcmp(names[i], name) != 0)
            ++i;
        return headerBytesToText(present[i] ? values[i] : headerBlockField(headerBlock, name));
    };

    const QString from = field("From");
    const QVector<MailAddress> fromList = parseAddressList(from);
    mail.qstrMailSenderComplete = formatAddressList(fromList);
    if (!fromList.isEmpty()) {
        const MailAddress& first = fromList.first();
        mail.qstrMailSenderNick = first.name.isEmpty() ? first.address.section(QLatin1Char('@'), 0, 0)
                                                       : first.name;
        mail.qstrMailSenderNick = mail.qstrMailSenderNick.remove(QLatin1Char('"')).trimmed();
    } else {
        mail.qstrMailSenderNick.clear();
    }

    const QString to = field("To");
    const QVector<MailAddress> toList = parseAddressList(to);
    mail.qstrMailReceiver = formatAddressList(toList);
    if (mail.qstrMailReceiver.isEmpty())
        mail.qstrMailReceiver = noReceiverText();

    const QString cc = field("Cc");
    const QVector<MailAddress> ccList = parseAddressList(cc);
    mail.qstrMailCC = formatAddressList(ccList);
    // One line per mail, without the addresses themselves: a big receive
    // would otherwise fill the day's log with them.
    qDebug().noquote() << QStringLiteral("mime header: %1 sender, %2 to, %3 cc")
                              .arg(from.isEmpty() ? 0 : 1)
                              .arg(toList.size())
                              .arg(ccList.size());

    mail.qstrMailSubject = decodeSubject(field("Subject"));
    mail.qstrMailDate = parseMailDate(field("Date"));
    mail.qstrMailMessageID = field("Message-ID").trimmed().remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    mail.qstrMailInReplyTo = field("In-Reply-To");
    mail.qstrMailReferenceID = field("References");

    m_participants = fromList + toList + ccList;
    m_rawFrom = from;
    m_rawTo = to;
    m_rawCc = cc;
}

bool MimeParse::headerAnnouncesAttachments(const QByteArray& header)
{
    const QByteArray value = headerBlockField(header, "Content-Type");
    if (value.isNull())
        return false;
    return MimeHeaderValue::parse(value).token.trimmed().compare(QLatin1String("multipart/mixed"), Qt::CaseInsensitive)
           == 0;
}

QString MimeParse::legacyParticipants() const
{
    QString legacyTo = decodeAddressListLegacy(m_rawTo);
    if (legacyTo.isEmpty())
        legacyTo = noReceiverText();
    return decodeAddressListLegacy(m_rawFrom).trimmed() + QLatin1Char(';') + legacyTo + QLatin1Char(';')
           + decodeAddressListLegacy(m_rawCc);
}

QString MimeParse::attachmentSeed(const mail_message& mail) const
{
    QString seed = m_account + QLatin1Char('\n') + mail.qstrMailID;
    if (mail.qstrMailID.isEmpty())
        seed += QLatin1Char('\n') + mail.qstrMailMessageID + QLatin1Char('\n') + mail.qstrMailDate
                + QLatin1Char('\n') + mail.qstrMailSubject;
    return md5mid16(seed);
}

void MimeParse::walkBody(const mimetic::MimeEntity& entity, mail_message& mail)
{
    // A message that is not multipart is its own (only) body part.
    parseMimePart(entity, mail, 0, false);
}

void MimeParse::parseMimePart(const mimetic::MimeEntity& part, mail_message& mail, int depth, bool inDigest)
{
    if (depth > kMaxPartDepth)
        return;
    const PartInfo info = PartInfo::read(part.header(), inDigest);
    if (info.type == QLatin1String(kBoundlessMultipartType)) {
        showTextBeforeDelimiter(part.body(), info, mail);
        return;
    }
    if (info.isMultipart()) {
        const mimetic::MimeEntityList& children = part.body().parts();
        if (children.empty()) {
            showTextBeforeDelimiter(const_cast<mimetic::MimeEntity&>(part).body().preamble(), info, mail);
            return;
        }
        const bool digest = info.subtype() == QLatin1String("digest");
        for (const mimetic::MimeEntity* child : children)
            if (child)
                parseMimePart(*child, mail, depth + 1, digest);
        return;
    }
    dispatchMimePart(part, info, mail);
    // Release the part's bytes as soon as they are used: big mails then
    // need the raw text and one decoded part at a time, not everything twice.
    std::string().swap(const_cast<mimetic::MimeEntity&>(part).body());
}

// A multipart whose delimiter never occurs holds no parts (the library keeps
// all of it as the preamble), one without a boundary is kept whole. The text
// before the first line that looks like a delimiter is then the body.
void MimeParse::showTextBeforeDelimiter(const std::string& bytes, const PartInfo& info, mail_message& mail)
{
    if (m_decryptedBody)
        return;
    const char* d = bytes.data();
    const int n = int(bytes.size());
    int end = n;
    for (int pos = 0; pos < n;) {
        if (n - pos >= 2 && d[pos] == '-' && d[pos + 1] == '-') {
            end = pos;
            break;
        }
        while (pos < n && d[pos] != '\n' && d[pos] != '\r')
            ++pos;
        if (pos < n && d[pos] == '\r' && pos + 1 < n && d[pos + 1] == '\n')
            ++pos;
        ++pos;
    }
    // The line end before a delimiter belongs to the delimiter.
    if (end < n && end > 0 && d[end - 1] == '\n')
        --end;
    if (end < n && end > 0 && d[end - 1] == '\r')
        --end;
    const QString text = decodeCharset(QByteArray::fromRawData(d, end), info.contentType.param(QStringLiteral("charset")));
    if (!text.trimmed().isEmpty())
        appendTextPart(mail.qstrMailTextPlain, text, false);
}

void MimeParse::dispatchMimePart(const mimetic::MimeEntity& part, const PartInfo& info, mail_message& mail)
{
    const bool asAttachment = info.disposition.token.compare(QLatin1String("attachment"), Qt::CaseInsensitive) == 0;
    const bool plain = info.type == QLatin1String("text/plain");
    const bool html = info.type == QLatin1String("text/html");
    if ((plain || html) && !asAttachment) {
        const std::string& body = part.body();
        const QString text = decodeBodyText(QByteArray::fromRawData(body.data(), int(body.size())),
                                            info.transferEncoding, info.contentType.param(QStringLiteral("charset")));
        // Every inline text part is shown, in order (a list footer, the
        // pieces of a digest-like mail).
        if (!text.isEmpty() && !m_decryptedBody)
            appendTextPart(plain ? mail.qstrMailTextPlain : mail.qstrMailContent, text, html);
        return;
    }
    handleAttachmentPart(part, info, mail);
}

QString MimeParse::decodeBodyText(const QByteArray& body, const QString& transferEncoding, const QString& charset)
{
    if (transferEncoding.contains(QLatin1String("base64")))
        return decodeCharset(decodeBase64Body(body), charset);
    if (transferEncoding.contains(QLatin1String("quoted-printable")))
        return decodeCharset(QuotedPrintable::decode(body, QuotedPrintable::Received), charset);
    return decodeCharset(body, charset);
}

void MimeParse::handleAttachmentPart(const mimetic::MimeEntity& part, const PartInfo& info, mail_message& mail)
{
    const std::string& stored = part.body();
    const QByteArray body = QByteArray::fromRawData(stored.data(), int(stored.size()));
    if (body.isEmpty() && info.description.contains(QLatin1String("Undelivered Message"), Qt::CaseInsensitive))
        return;
    const QString name = getAttachmentName(info);
    if (name.endsWith(encryptedAttachSuffix) || name.endsWith(encryptedMailSuffix)) {
        QByteArray data;
        if (info.transferEncoding.contains(QLatin1String("base64")))
            data = decodeBase64Body(body);
        else if (info.transferEncoding.contains(QLatin1String("quoted-printable")))
            data = QuotedPrintable::decode(body, QuotedPrintable::Received);
        else
            data = QByteArray(body.constData(), body.size());
        openEncryptedAttachment(name, data, info, mail);
        if (mail.bMailIsDecryptFail && !mail.bMailIsBurn)
            saveAttachment(name, body, info.transferEncoding, info.hasContentId ? info.contentId : QString());
        return;
    }
    saveAttachment(name, body, info.transferEncoding, info.hasContentId ? info.contentId : QString());
}

QString MimeParse::getAttachmentName(const PartInfo& info)
{
    QString name = info.disposition.param(QStringLiteral("filename"));
    if (name.isEmpty())
        name = info.contentType.param(QStringLiteral("name"));
    if (name.isEmpty()) {
        if (!info.hasContentId) {
            name = info.description;
        } else {
            name = info.contentId + QLatin1Char('.') + (info.opaqueMessage ? QStringLiteral("eml") : info.subtype());
            name.replace(QLatin1Char('/'), QLatin1Char('.'));
        }
    }
    if (name.contains(QLatin1String("=?")))
        name = EncodedWords::decode(name);
    name = name.trimmed();
    if (name.isEmpty())
        name = info.opaqueMessage ? QStringLiteral("message.eml")
                                  : QStringLiteral("attachment.") + info.subtype();
    return name;
}

QString MimeParse::uniqueSavedName(const QString& name)
{
    if (!m_usedNames.contains(name)) {
        m_usedNames.insert(name);
        return name;
    }
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    // The search goes on where the last one for this name stopped: many
    // parts of one name would otherwise cost quadratic time.
    int& next = m_nextNumber[name];
    for (int i = qMax(next, 2);; ++i) {
        const QString candidate = stem + QStringLiteral(" (%1)").arg(i) + ext;
        if (!m_usedNames.contains(candidate)) {
            m_usedNames.insert(candidate);
            next = i + 1;
            return candidate;
        }
    }
}

void MimeParse::saveAttachment(const QString& name, const QByteArray& body, const QString& transferEncoding,
                               const QString& contentId)
{
    if (m_savedParts >= m_maxSavedParts) {
        ++m_unsavedParts;
        return;
    }
    ++m_savedParts;
    QString plainName = name;
    // Files this client saved carry "<seed>-a-"; a forwarded one keeps its own name.
    const int marker = plainName.lastIndexOf(QLatin1String("-a-"));
    if (marker >= 0)
        plainName = plainName.mid(marker + 3);
    QString safe = safeFileComponent(plainName);
    if (safe.isEmpty())
        safe = QStringLiteral("attachment");
    const QString fileName = m_seed + QStringLiteral("-a-") + uniqueSavedName(safe);

    if (appDataPath.isEmpty()) {
        qWarning() << "attachment not saved: no application-data folder";
        return;
    }
    const QString dir = appDataPath + downloadFolderName;
    if (!m_downloadFolderReady)
        m_downloadFolderReady = QDir().mkpath(dir);
    const QString path = dir + fileName;

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote() << "write bin open file failed:" << path << file.errorString();
    } else if (transferEncoding.contains(QLatin1String("base64"))) {
        // Decoded in pieces straight into the file; no second copy of a big
        // attachment in memory.
        if (!decodeBase64Lines(body, [&](const char* d, int n) { file.write(d, n); })) {
            file.resize(0);
            file.seek(0);
            file.write(QByteArray::fromBase64(body));
        }
    } else if (transferEncoding.contains(QLatin1String("quoted-printable"))) {
        file.write(QuotedPrintable::decode(body, QuotedPrintable::Received));
    } else {
        // 7bit, 8bit, binary and anything unknown: the bytes as they are.
        file.write(body);
    }
    if (file.isOpen() && file.error() != QFileDevice::NoError)
        qWarning().noquote() << "write bin file failed:" << path << file.errorString();
    file.close();

    if (!contentId.isEmpty())
        m_inlineImages.insert(contentId, path);
    m_savedFiles.append(path);
}

void MimeParse::replaceInlineImages(mail_message& mail)
{
    QString& html = mail.qstrMailContent;
    if (m_inlineImages.isEmpty() || !html.contains(QLatin1String("cid:")))
        return;
    for (auto it = m_inlineImages.cbegin(); it != m_inlineImages.cend(); ++it) {
        const QString needle = QStringLiteral("cid:") + it.key();
        const QString url = QUrl::fromLocalFile(it.value()).toString(QUrl::FullyEncoded);
        bool replaced = false;
        int from = 0;
        for (;;) {
            const int at = html.indexOf(needle, from);
            if (at < 0)
                break;
            const int end = at + needle.size();
            // "cid:img1" must not match inside "cid:img10".
            if (end < html.size() && isCidChar(html.at(end))) {
                from = end;
                continue;
            }
            html.replace(at, needle.size(), url);
            from = at + url.size();
            replaced = true;
        }
        if (replaced)
            m_savedFiles.removeOne(it.value());
    }
}

// ---------------------------------------------------------------- file names

QString MimeParse::safeFileComponent(const QString& name)
{
    QString n = name;
    const int cut = qMax(n.lastIndexOf(QLatin1Char('/')), n.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        n = n.mid(cut + 1);
    static const QString bad = QStringLiteral(":*?\"<>|");
    for (QChar& c : n) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || bad.contains(c))
            c = QLatin1Char('_');
    }
    n = n.trimmed();
    while (n.startsWith(QLatin1Char('.')))
        n.remove(0, 1);
    while (n.endsWith(QLatin1Char('.')) || n.endsWith(QLatin1Char(' ')))
        n.chop(1);
    // Keep within the usual 255-byte limit of a file name, together with the
    // "<seed>-a-" prefix and a duplicate number.
    constexpr int maxBytes = 200;
    if (n.toUtf8().size() > maxBytes) {
        const int dot = n.lastIndexOf(QLatin1Char('.'));
        QString ext = dot > 0 && n.size() - dot <= 16 ? n.mid(dot) : QString();
        QString stem = ext.isEmpty() ? n : n.left(dot);
        while (!stem.isEmpty() && (stem + ext).toUtf8().size() > maxBytes)
            stem.chop(1);
        if (!stem.isEmpty() && stem.at(stem.size() - 1).isHighSurrogate())
            stem.chop(1);
        n = stem + ext;
    }
    return n;
}

QString MimeParse::safePathComponent(const QString& text)
{
    // Percent-encoding is one-to-one ('%' itself is encoded), so two
    // different ids never share a file.
    QByteArray encoded = QUrl::toPercentEncoding(text, QByteArrayLiteral("@+"));
    if (encoded.startsWith('.'))
        encoded.replace(0, 1, "%2E");
    if (encoded.isEmpty())
        encoded = "%";
    return QString::fromLatin1(encoded);
}

QString MimeParse::storedCopyPath(const QString& account, const QString& mailId)
{
    return appDataPath + QStringLiteral("/eml/") + safePathComponent(account) + QLatin1Char('/')
           + safePathComponent(mailId);
}

#include "moc_MimeParse.cpp"
