/*
 * Turns the values of a composed mail into a MIME message, writes it to a file, and computes the
 * sizes and the list row that go with it. A plain mail passes through buildMessage(), where
 * setTopFields() resets the message and sets the header, setMixedRoot() makes the root multipart,
 * and fillBody() adds text, pictures and attachments. An encrypted mail takes the same steps for
 * an inner message, which is then sealed and becomes one attachment of a second message, the
 * envelope. Failures travel in an OutgoingBuildResult, and finishResult() sets its ok flag only
 * after the file has been written.
 */
#include "mail/message/outgoingMessage.h"

#include "mail/message/EncryptedMail.h"
#include "mail/message/attachmentName.h"
#include "mail/message/mime/Mime.h"
#include "mail/message/mime/MimeCode.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTextCodec>
#include <QUrl>

#include <algorithm>

namespace outgoing {

namespace {

// True for text that can stand in a header field as it is. Control characters below 0x20 count as
// not ASCII too, so a subject or name with a line break in it goes the encoded way and cannot
// start a new header line. Empty text gives true.
bool isAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80 || c.unicode() < 0x20)
            return false;
    return true;
}

// GBK where it holds the text, UTF-8 otherwise; the charset really used.
QByteArray encodeGbkOrUtf8(const QString& text, QByteArray& charset)
{
    // codecForName() returns null when Qt has no GBK codec; the text then goes out as UTF-8, just
    // as when GBK lacks one of its characters.
    QTextCodec* gbk = QTextCodec::codecForName("GBK");
    if (gbk && gbk->canEncode(text)) {
        charset = "gbk";
        return gbk->fromUnicode(text);
    }
    charset = "utf-8";
    return text.toUtf8();
}

// Makes a quoted string for a name that isAscii() accepted; toLatin1() would lose other
// characters. Backslashes are doubled before the quotes are escaped, since the other order would
// double the backslashes just added. The name a"b\c becomes "a\"b\\c".
QByteArray quotedPhrase(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    q.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return '"' + q.toLatin1() + '"';
}

QByteArray fileNameParameter(const QString& name)
{
    // Encoded words inside the quoted parameter: the deployment's parser
    // reads these, not RFC 2231 continuations.
    QByteArray value = encodedWords(name);
    // These two replacements matter for plain ASCII names, which encodedWords() returns unchanged.
    // The Base64 form of an encoded word holds neither a backslash nor a quote.
    value.replace('\\', "\\\\");
    value.replace('"', "\\\"");
    return '"' + value + '"';
}

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Reads a file into memory; on failure it fills the failure fields of the result, so callers only
// need to return. After a failed read, out may hold part of the file and must not be used.
bool readWhole(const QString& path, QByteArray& out, OutgoingBuildResult& result)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // readAll() has no failure value of its own, so an error halfway through shows only in
        // error().
        out = file.readAll();
        if (file.error() == QFile::NoError)
            return true;
    }
    result.failure = OutgoingBuildResult::Failure::FileUnreadable;
    result.failedPath = path;
    result.errorText = QStringLiteral("Cannot read \"%1\": %2").arg(path, file.errorString());
    return false;
}

// The sealed part of an encrypted mail dwarfs the rest: the envelope is
// built around a short stand-in, and the part's Base64 goes to the file
// piece by piece, so the encoded file never sits in memory beside it. The
// bytes are the ones writeToFile() would write.
bool writeWithLargePart(const CMimeMessage& message, CMimeBody* part, const QByteArray& content,
                        const QString& path, QString* errorText)
{
    // 57 bytes make exactly one line of Base64.
    const QByteArray standIn = QByteArray("tavix-sealed-part-stand-in-").leftJustified(57, '#');
    part->setBodyContent(standIn);
    QByteArray skeleton;
    if (!message.writeToBytes(skeleton)) {
        *errorText = message.errorString();
        return false;
    }
    CMimeCodeBase64 codec;
    codec.setInput(standIn, true);
    const QByteArray standInLine = codec.output();
    const int at = skeleton.indexOf(standInLine);
    // The line has to occur exactly once. With none or two it would be unclear where the content
    // belongs, so nothing is written.
    if (at < 0 || skeleton.indexOf(standInLine, at + 1) >= 0) {
        *errorText = QStringLiteral("The sealed part could not be placed in the mail");
        return false;
    }
    // The mail grows under a second name and takes its real name only when complete, so a write
    // that breaks off leaves no half mail at path.
    const QString partPath = path + QStringLiteral(".part");
    QFile file(partPath);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(skeleton.constData(), at) == at;
    // A multiple of 57, and so of 3: each piece but the last encodes to whole lines without
    // padding, and the joined pieces read as one Base64 text. One piece is 933888 bytes, or 16384
    // lines. A size that is not a multiple of 57 would put short lines or padding in the middle of
    // the part.
    constexpr int piece = 57 * 16384;
    QByteArray encoded;
    for (int i = 0; ok && i < content.size(); i += piece) {
        codec.setInput(content.constData() + i, qMin(piece, content.size() - i), true);
        encoded.resize(int(codec.encodedLength()));
        const qint64 n = codec.encode(encoded.data(), encoded.size());
        ok = codec.isComplete() && file.write(encoded.constData(), n) == n;
    }
    const int tail = at + standInLine.size();
    ok = ok && file.write(skeleton.constData() + tail, skeleton.size() - tail) == skeleton.size() - tail;
    // Fetched before close(), which can reset the file's error state.
    const QString why = file.errorString();
    file.close();
    if (ok) {
        // QFile::rename() does not overwrite an existing file, so an older mail at path has to go
        // first.
        QFile::remove(path);
        ok = QFile::rename(partPath, path);
    }
    if (!ok) {
        QFile::remove(partPath);
        *errorText = QStringLiteral("Cannot write the message to \"%1\": %2").arg(QDir::toNativeSeparators(path), why);
    }
    return ok;
}

// The charset parameter and the toUtf8() of the body have to agree; change one only together with
// the other.
void addTextPart(CMimeBody* parent, const QByteArray& type, const QString& text)
{
    CMimeBody* part = parent->addChildPart("text");
    part->setFieldValue("Content-Type", type);
    part->setCharsetParam("utf-8");
    part->setFieldValue("Content-Transfer-Encoding", "base64");
    part->setBodyContent(text.toUtf8());
}

} // namespace

// Takes the last '<', so a name may hold one itself: "a<b <x@y>" gives "x@y". Without a closing
// '>' the rest of the entry is the address, and without '<' the whole trimmed entry is. The result
// can be empty, as for "nick<>"; the callers here leave such entries out. Commas are not looked
// at, so an entry must hold one address.
QString bareAddress(const QString& entry)
{
    const int open = entry.lastIndexOf(QLatin1Char('<'));
    if (open >= 0) {
        const int close = entry.indexOf(QLatin1Char('>'), open);
        return entry.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
    }
    return entry.trimmed();
}

// Splits at the same last '<' as bareAddress(), so the two halves fit together. One surrounding
// pair of quotes is dropped, because addressListValue() adds its own; the size test keeps a lone
// quote from counting as both ends.
QString displayName(const QString& entry)
{
    const int open = entry.lastIndexOf(QLatin1Char('<'));
    if (open < 0)
        return QString();
    QString name = entry.left(open).trimmed();
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    return name;
}

QByteArray encodedWords(const QString& text)
{
    if (isAscii(text))
        return text.toLatin1();
    QByteArray charset;
    const QByteArray bytes = encodeGbkOrUtf8(text, charset);
    CMimeEncodedWord word;
    word.setEncoding('B', charset);
    word.setInput(bytes, true);
    return word.encodeAll();
}

// Quoting matters for names with a comma: the entries "a@x" and "Smith, John <b@y>" give a@x,
// "Smith, John" <b@y>, where an unquoted name would read as two list items. Returns an empty value
// when no entry has an address, which setTopFields() uses to leave the field out.
QByteArray addressListValue(const QStringList& entries)
{
    QList<QByteArray> items;
    for (const QString& entry : entries) {
        const QString address = bareAddress(entry);
        if (address.isEmpty())
            continue;
        const QString name = displayName(entry);
        if (name.isEmpty())
            items << address.toUtf8();
        else if (isAscii(name))
            items << quotedPhrase(name) + " <" + address.toUtf8() + '>';
        else
            items << encodedWords(name) + " <" + address.toUtf8() + '>';
    }
    QByteArray value;
    // Runs over the items kept, not the entries, so a skipped entry leaves no stray comma.
    for (int i = 0; i < items.size(); ++i)
        value += (i ? ", " : "") + items[i];
    return value;
}

// Depends on the path text alone. convertLocalImagesToCid() writes this id into the HTML and
// fillBody() puts it into the picture's Content-ID, so both must call it with the same path string
// or the picture will not show.
QString contentIdForPath(const QString& path)
{
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Changes html in place. A URL runs up to the next double quote, or to the end of the text if
// there is none. Each pass replaces at least the URL it found with a text that has no marker in
// it, so the loop ends.
QStringList convertLocalImagesToCid(QString& html)
{
    static const QString marker = QStringLiteral("file:///");
    QStringList paths;
    int start;
    while ((start = html.indexOf(marker)) >= 0) {
        const int end = html.indexOf(QLatin1Char('"'), start);
        const QString url = html.mid(start, end < 0 ? -1 : end - start);
        const QString path = QUrl(url).toLocalFile();
        // Compared as decoded paths, so two spellings of one file, such as "%20" and a blank,
        // share one entry and one id.
        if (!paths.contains(path))
            paths << path;
        html.replace(url, QStringLiteral("cid:") + contentIdForPath(path));
    }
    return paths;
}

// The same send id and domain give the same Message-ID again, so building a mail twice does not
// change its identity.
QString messageId(const QString& sendId, const QString& domain)
{
    const QByteArray digest = QCryptographicHash::hash(sendId.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("<%1@%2>").arg(QString::fromLatin1(digest), domain);
}

// To a@x and b@x with Cc c@x gives "a@x", CR LF, "b@x,c@x". With no To address the text begins
// with the comma. Repeated addresses stay in, unlike in envelopeRecipients.
QString recipientText(const OutgoingMail& mail)
{
    auto bare = [](const QStringList& list) {
        QStringList out;
        for (const QString& e : list)
            if (!bareAddress(e).isEmpty())
                out << bareAddress(e);
        return out;
    };
    const QString crlf = QStringLiteral("\r\n");
    QString text = bare(mail.to).join(crlf);
    if (!bare(mail.cc).isEmpty())
        text += QLatin1Char(',') + bare(mail.cc).join(crlf);
    if (!bare(mail.bcc).isEmpty())
        text += QLatin1Char(',') + bare(mail.bcc).join(crlf);
    return text;
}

namespace {

// Date to X-Priority and the multipart root. The inner message of an
// encrypted mail goes without Message-ID and reply fields: the envelope
// carries them.
void setTopFields(const OutgoingMail& mail, CMimeMessage& message, bool identity, const QString& idSource)
{
    // Comes before any field is set, so the root type, extra fields and parts have to be added
    // after this function, not before it.
    message.reset();
    if (mail.date.isValid())
        message.setDateField(mail.date);
    else
        message.setDateField();
    message.setFieldValue("MIME-Version", "1.0");
    // The name and account are joined into one entry, so addressListValue() quotes or encodes the
    // sender's name as it does those of the recipients.
    message.setFieldValue("From", addressListValue({mail.senderName.isEmpty()
                                                        ? mail.account
                                                        : mail.senderName + QLatin1Char('<') + mail.account
                                                              + QLatin1Char('>')}));
    if (!addressListValue(mail.to).isEmpty())
        message.setFieldValue("To", addressListValue(mail.to));
    if (!addressListValue(mail.cc).isEmpty())
        message.setFieldValue("Cc", addressListValue(mail.cc));
    message.setFieldValue("Subject", encodedWords(mail.subject.trimmed()));
    if (identity) {
        // The thread so far plus the mail answered, as a reader threads it;
        // every id in its angle brackets.
        const QStringList answered = messageIdList(mail.inReplyTo);
        // Without a mail being answered neither thread field is written, even if mail.references
        // holds ids.
        if (!answered.isEmpty()) {
            QStringList references = messageIdList(mail.references);
            // Adds the answered id unless it already ends the list: "<a@x> <b@x>" answering "c@x"
            // gives three ids, while a list ending in "<c@x>" stays as it is. isEmpty() is tested
            // first because last() needs a list that is not empty.
            if (references.isEmpty() || references.last() != answered.first())
                references << answered.first();
            message.setFieldValue("In-Reply-To", answered.first().toUtf8());
            message.setFieldValue("References", references.join(QLatin1Char(' ')).toUtf8());
        }
        if (!idSource.isEmpty() && !mail.messageIdDomain.isEmpty())
            message.setFieldValue("Message-ID", messageId(idSource, mail.messageIdDomain).toUtf8());
    }
    message.setFieldValue("X-Priority", "3");
}

// The boundary is a parameter of Content-Type, so the type is set first.
void setMixedRoot(CMimeMessage& message)
{
    message.setFieldValue("Content-Type", "multipart/mixed");
    message.assignBoundary();
}

// The plain text comes before the HTML because multipart/alternative lists its forms from simplest
// to richest, and readers show the last one they can handle.
void addAlternative(CMimeBody* parent, const QString& plain, const QString& html)
{
    CMimeBody* alternative = parent->addChildPart("multipart");
    alternative->setFieldValue("Content-Type", "multipart/alternative");
    alternative->assignBoundary();
    addTextPart(alternative, "text/plain", plain);
    addTextPart(alternative, "text/html", html);
}

bool fillBody(const OutgoingMail& mail, CMimeMessage& message, OutgoingBuildResult& result);

// Called as the last step of both write functions, since it marks the result as ok. Recipients are
// compared without regard to case and the first spelling wins: "A@x" in To and "a@x" in Cc give
// just "A@x". Bcc addresses are included here although the header has none.
void finishResult(const OutgoingMail& mail, const QString& sendId, OutgoingBuildResult& result)
{
    for (const QStringList* list : {&mail.to, &mail.cc, &mail.bcc})
        for (const QString& entry : *list) {
            const QString address = bareAddress(entry);
            if (!address.isEmpty() && !result.envelopeRecipients.contains(address, Qt::CaseInsensitive))
                result.envelopeRecipients << address;
        }
    result.recipientText = recipientText(mail);
    result.sendId = sendId;
    result.ok = true;
}

} // namespace

// Returns false with the message partly filled, so it must not be sent or written then. On success
// r.ok stays unset, as only finishResult() sets it; callers have to go by the return value.
bool buildMessage(const OutgoingMail& mail, CMimeMessage& message, QString* errorText, OutgoingBuildResult* result)
{
    setTopFields(mail, message, true, mail.sendId);
    setMixedRoot(message);
    OutgoingBuildResult local;
    // fillBody() needs a result to report into, so a local one serves callers that passed none.
    OutgoingBuildResult& r = result ? *result : local;
    const bool ok = fillBody(mail, message, r);
    if (!ok && errorText)
        *errorText = r.errorText;
    return ok;
}

// Accepts mixed forms: "a@x, <b@y>" gives "<a@x>" and "<b@y>". An id whose closing bracket is
// missing is matched by the second alternative and gets both brackets.
QStringList messageIdList(const QString& text)
{
    // "<id>" as it stands, or a bare id between blanks and commas; no id
    // holds a blank or a control character, so none can break the header.
    static const QRegularExpression token(QStringLiteral("<([^<>\\s]*)>|([^\\s<>,]+)"));
    QStringList ids;
    auto it = token.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // capturedStart(1) is -1 when the bracket form did not match. Testing the position rather
        // than the text lets "<>" count as a bracketed but empty id, which is dropped below.
        const QString id = m.capturedStart(1) >= 0 ? m.captured(1) : m.captured(2);
        const bool clean = std::none_of(id.cbegin(), id.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
        if (!id.isEmpty() && clean)
            ids << QLatin1Char('<') + id + QLatin1Char('>');
    }
    return ids;
}

QString attachmentNameForPath(const QString& path)
{
    // The qualified name matters: a plain displayName() here would be this namespace's own, which
    // takes the name out of an address entry.
    return attachmentName::displayName(fileNameOf(path));
}

namespace {

bool fillBody(const OutgoingMail& mail, CMimeMessage& message, OutgoingBuildResult& result)
{
    QString html = mail.html;
    QStringList pictures = convertLocalImagesToCid(html);
    // Added after the conversion, so the link block goes out exactly as given and no picture is
    // embedded for it.
    if (!mail.linkBlock.isEmpty())
        html = mail.linkBlock + html;

    addAlternative(&message, mail.plainText, html);

    for (const QString& path : pictures) {
        QByteArray content;
        if (!readWhole(path, content, result))
            return false;
        const QString name = fileNameOf(path);
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        // The subtype comes from the file name, not the content: "photo.JPG" becomes image/jpeg
        // and "a.png" image/png. A name without a dot is used whole.
        const QString ext = (dot < 0 ? name : name.mid(dot + 1)).toLower();
        CMimeBody* part = message.addChildPart("image");
        part->setFieldValue("Content-Type", "image/" + (ext == QLatin1String("jpg") ? QByteArray("jpeg") : ext.toLatin1())
                                                 + "; name=" + fileNameParameter(name));
        part->setFieldValue("Content-Transfer-Encoding", "base64");
        part->setFieldValue("Content-Disposition", "inline; filename=" + fileNameParameter(name));
        part->setFieldValue("Content-ID", '<' + contentIdForPath(path).toLatin1() + '>');
        part->setBodyContent(content);
    }

    // With a link block set, the attachments are not even opened, so an unreadable one cannot fail
    // the build.
    if (mail.linkBlock.isEmpty()) {
        for (const QString& path : mail.attachments) {
            QByteArray content;
            if (!readWhole(path, content, result))
                return false;
            const QString name = attachmentNameForPath(path);
            CMimeBody* part = message.addChildPart("application");
            part->setFieldValue("Content-Type", "application/octet-stream; name=" + fileNameParameter(name));
            part->setFieldValue("Content-Transfer-Encoding", "base64");
            part->setFieldValue("Content-Disposition", "attachment; filename=" + fileNameParameter(name));
            part->setBodyContent(content);
        }
    }
    return true;
}

} // namespace

OutgoingBuildResult writeMailFile(const OutgoingMail& mail, const QString& path)
{
    OutgoingBuildResult result;
    // Removed before building, so a failed build cannot leave an earlier mail at this path to be
    // taken for the new one.
    QFile::remove(path);
    CMimeMessage message;
    if (!buildMessage(mail, message, nullptr, &result))
        return result;
    // Stays in force until the function returns, and so has to be created before the message is
    // written.
    HeaderFoldingScope folding(true);
    if (!message.writeToFile(path)) {
        result.failure = OutgoingBuildResult::Failure::FileNotWritten;
        result.failedPath = path;
        result.errorText = message.errorString();
        QFile::remove(path);
        return result;
    }
    finishResult(mail, mail.sendId, result);
    return result;
}

// A page of nothing but blanks counts as empty. Otherwise each place that holds a placeholder is
// filled, not just the first.
QString fillTeaserPage(const QString& page, const QString& title, const QString& text)
{
    if (page.trimmed().isEmpty())
        return text;
    QString html = page;
    html.replace(QStringLiteral("TipTitle"), title);
    html.replace(QStringLiteral("TipContent"), text);
    return html;
}

// The sender comes first, then To and Cc, joined by semicolons: "me@x;a@x;b@x". Repeated addresses
// are kept and entries without an address are dropped.
QString encryptionParticipants(const OutgoingMail& mail)
{
    QStringList all{mail.account};
    for (const QStringList* list : {&mail.to, &mail.cc})
        for (const QString& entry : *list)
            if (!bareAddress(entry).isEmpty())
                all << bareAddress(entry);
    return all.join(QLatin1Char(';'));
}

// Builds the inner message to bytes, seals them, then builds the envelope around the result. The
// pictures and attachments are read before the keys are checked, so an unreadable file is reported
// ahead of a missing key pair.
OutgoingBuildResult writeEncryptedMailFile(const OutgoingMail& mail, const OutgoingEncryption& encryption,
                                           const QString& folder)
{
    OutgoingBuildResult result;
    QByteArray inner;
    {
        // The block ends the life of the message object, and with it the copies of its parts,
        // before sealing needs memory. The folding scope ends here as well, which is why the
        // envelope opens its own below.
        CMimeMessage message;
        setTopFields(mail, message, false, QString());
        setMixedRoot(message);
        if (!fillBody(mail, message, result))
            return result;
        HeaderFoldingScope folding(true);
        if (!message.writeToBytes(inner)) {
            result.failure = OutgoingBuildResult::Failure::SealFailed;
            result.errorText = message.errorString();
            return result;
        }
    }
    EncryptedMailBody::Sealed sealed;
    if (encryption.publicKey.isEmpty() || encryption.privateKey.isEmpty()) {
        result.failure = OutgoingBuildResult::Failure::NoKeys;
        result.errorText = QStringLiteral("No key pair for %1").arg(mail.account);
        return result;
    }
    EncryptedMailBody::Failure sealFailure = EncryptedMailBody::Failure::None;
    // inner is handed over with std::move() and must not be used after this call.
    if (!EncryptedMailBody::write(std::move(inner), mail.sendId, encryptionParticipants(mail), encryption.publicKey,
                                  encryption.privateKey, encryption.burn, encryption.disableForwarding, sealed,
                                  &sealFailure)) {
        // Two causes keep a failure value of their own, since the window words them differently;
        // the other sealing failures become SealFailed.
        result.failure = sealFailure == EncryptedMailBody::Failure::ContentKey ? OutgoingBuildResult::Failure::KeyRefused
                         : sealFailure == EncryptedMailBody::Failure::MissingKeys ? OutgoingBuildResult::Failure::NoKeys
                                                                                    : OutgoingBuildResult::Failure::SealFailed;
        result.errorText = QStringLiteral("The mail could not be encrypted");
        return result;
    }

    CMimeMessage envelope;
    // The Message-ID is made from the id with its ending, as readers see it.
    setTopFields(mail, envelope, true, sealed.itemName);
    // Set after setTopFields(), whose reset comes first.
    envelope.setFieldValue("X-Tavix-Field", "1");
    setMixedRoot(envelope);
    addAlternative(&envelope, encryption.teaserText,
                   fillTeaserPage(encryption.teaserPage, encryption.teaserTitle, encryption.teaserText));
    // The part gets its type, encoding and name here but no body; writeWithLargePart() supplies
    // that and relies on the base64 encoding set below.
    CMimeBody* part = envelope.addChildPart("application");
    part->setFieldValue("Content-Type",
                        "application/octet-stream; name=" + fileNameParameter(sealed.attachmentName));
    part->setFieldValue("Content-Transfer-Encoding", "base64");
    part->setFieldValue("Content-Disposition", "attachment; filename=" + fileNameParameter(sealed.attachmentName));

    // The file is named by the item name, which finishResult() also returns as sendId, so the
    // caller can find the file by it. The folder has to exist already, since opening a file does
    // not create one.
    const QString path = QDir(folder).filePath(sealed.itemName + QStringLiteral(".eml"));
    QFile::remove(path);
    HeaderFoldingScope folding(true);
    if (!writeWithLargePart(envelope, part, sealed.body, path, &result.errorText)) {
        result.failure = OutgoingBuildResult::Failure::FileNotWritten;
        result.failedPath = path;
        return result;
    }
    finishResult(mail, sealed.itemName, result);
    return result;
}

// The larger limit is tested first, because a total above it is above the cloud limit too. A total
// equal to a limit still passes: 20971520 bytes encrypted fits and one more needs the cloud.
// 30000000 bytes need the cloud when encrypted but fit in a plain mail.
SizeVerdict sizeVerdict(qint64 attachmentTotal, bool encrypted)
{
    if (attachmentTotal > (encrypted ? encryptedTooBigLimit : plainTooBigLimit))
        return SizeVerdict::TooBig;
    if (attachmentTotal > (encrypted ? encryptedCloudLimit : plainCloudLimit))
        return SizeVerdict::NeedsCloud;
    return SizeVerdict::Fits;
}

qint64 attachmentsTotalSize(const QStringList& paths)
{
    qint64 total = 0;
    for (const QString& path : paths)
        total += QFileInfo(path).size();
    return total;
}

qint64 outgoingSize(const QString& html, const QStringList& attachments)
{
    // html.size() counts UTF-16 units, not encoded bytes, and the growth by Base64 is not
    // included, so the sum is smaller than the file that is sent.
    qint64 size = html.size() + attachmentsTotalSize(attachments);
    QString copy = html;
    // The conversion serves only to list the distinct pictures, and the copy keeps html unchanged.
    // isFile() keeps a folder's own size out of the sum.
    for (const QString& picture : convertLocalImagesToCid(copy))
        size += QFileInfo(picture).isFile() ? QFileInfo(picture).size() : 0;
    return size;
}

mail_message outgoingRow(const OutgoingMail& mail, const QString& box, const QString& rowId,
                         const RowFlags& flags, const QString& sizeText,
                         const QString& noSubjectText, const QDateTime& when)
{
    auto bare = [](const QStringList& list) {
        QStringList out;
        for (const QString& e : list)
            if (!bareAddress(e).isEmpty())
                out << bareAddress(e);
        return out.join(QLatin1Char(';'));
    };
    mail_message row;
    row.qstrMailID = rowId;
    row.bMailReadFlag = true;
    row.bMailStarFlag = false;
    row.bMailAttachMark = !mail.attachments.isEmpty();
    // The part of the account before the '@', so "me@x" gives "me"; mail.senderName is not used in
    // the row.
    row.qstrMailSenderNick = mail.account.section(QLatin1Char('@'), 0, 0);
    // Tested without trimming, so a subject of blanks alone is stored as it is and not replaced.
    row.qstrMailSubject = mail.subject.isEmpty() ? noSubjectText : mail.subject;
    // The C locale keeps the day name English, as in "(Tue)", whatever language the system uses.
    row.qstrMailDate = QLocale::c().toString(when, QStringLiteral("yyyy-MM-dd(ddd) hh:mm:ss"));
    row.qstrMailSize = sizeText;
    row.bMailIsEncrypt = flags.encrypt;
    row.qstrMailReceiver = bare(mail.to);
    row.qstrMailCC = bare(mail.cc);
    // The row keeps the Bcc addresses, which the message header never shows.
    row.qstrMailBCC = bare(mail.bcc);
    row.qstrMailContent = mail.html;
    row.qstrMailAttachment = mail.attachments.join(QStringLiteral("\r\n"));
    row.qstrMailSenderComplete = mail.account;
    row.bMailIsNormalMail = true;
    row.bMailIsLock = false;
    row.qstrMailBoxType = box;
    row.bMailIsBurn = flags.burn;
    row.bMailIsDisableForwarding = flags.disableForwarding;
    row.qstrMailInReplyTo = mail.inReplyTo;
    // The line ends are added even when both values are empty, so a mail that is no reply stores
    // two bare line ends, not an empty text. messageIdList() treats them as blanks between ids.
    row.qstrMailReferenceID = mail.references + QStringLiteral("\r\n") + mail.inReplyTo + QStringLiteral("\r\n");
    row.bMailAttachmentDownload = true;
    return row;
}

} // namespace outgoing
