/*
 * Gathers the helpers for addresses, files, attachments and portraits. Address functions split
 * lists at separators, take the part in angle brackets and check it against one pattern; display
 * names and sender icons build on the same parts. File functions put relative names under the data
 * folder through dataFilePath, and the writers report failures only in the log. The icon and
 * portrait functions derive a resource path or a colour number from a name, the sender icons by
 * way of a map filled on first use.
 */
#include "public/getUserAccountInfo.h"

#include "public/PinyinConverter.h"
#include "public/charsetCodec.h"
#include "public/constants.h"
#include "public/installPaths.h"
#include "public/officialAccountTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTextCodec>
#include <QtDebug>

namespace {

// The leading ':' makes these paths into Qt's resource system, not onto the disk.
const QString attachIconPrefix = QStringLiteral(":/Skin/attach/");
const QString officialIconPrefix = QStringLiteral(":/Skin/officialAccounts/");

// Tests ASCII ranges directly, so the result does not depend on the locale and a byte of 0x80 or
// above is never a word byte.
bool isWordByte(char c)
{
    const uchar u = uchar(c);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}

// The first character, a surrogate pair kept whole.
QString firstCharacter(const QString& s)
{
    if (s.size() >= 2 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate())
        return s.left(2);
    return s.left(1);
}

// Deletes what is inside dirPath, hidden entries included; a symbolic link
// is removed itself, never followed.
void removeEntries(const QString& dirPath)
{
    // Leaving out "." and ".." is vital, as the recursion would otherwise climb into the parent
    // folder.
    const QFileInfoList entries = QDir(dirPath).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        // isDir follows links, so the link test is what keeps the recursion inside the folder. The
        // contents go first because rmdir takes only an empty folder. Failures are not reported
        // here; they show when the caller's own rmdir fails.
        if (entry.isDir() && !entry.isSymLink()) {
            removeEntries(path);
            QDir().rmdir(path);
        } else {
            QFile::remove(path);
        }
    }
}

} // namespace

bool getUserAccountInfo::isMailAddress(const QString& text)
{
    // Top-level domains have 2 to 63 letters.
    thread_local const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(
            QStringLiteral("\\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,63}\\b")),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(text).hasMatch();
}

bool getUserAccountInfo::checkMailAddressList(const QString& list)
{
    // An empty list is valid, and so is one made up of separators and blanks. Callers that need a
    // recipient must test for that themselves.
    if (list.isEmpty())
        return true;
    QString t = list;
    t.replace(QLatin1Char(','), QLatin1Char(';'));
    // U+FF0C and U+FF1B are the full-width comma and semicolon, as typed with Chinese input
    // methods.
    t.replace(QChar(0xFF0C), QLatin1Char(';'));
    t.replace(QChar(0xFF1B), QLatin1Char(';'));
    const QStringList pieces = t.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& raw : pieces) {
        // A blank piece, as after a closing "; ", is no entry.
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        // getStringBetween returns a piece without brackets whole, so bare addresses and "name
        // <address>" pass the same check. One bad entry rejects the list.
        if (!isMailAddress(getStringBetween(piece, QStringLiteral("<"), QStringLiteral(">"))))
            return false;
    }
    return true;
}

QStringList getUserAccountInfo::getMailAddressList(const QString& list)
{
    // The same separators as checkMailAddressList, so that a list it accepts
    // splits into the addresses it checked.
    QString t = list;
    t.replace(QLatin1Char(','), QLatin1Char(';'));
    t.replace(QChar(0xFF0C), QLatin1Char(';'));
    t.replace(QChar(0xFF1B), QLatin1Char(';'));
    QStringList out;
    const QStringList pieces = t.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString piece : pieces) {
        const int gt = piece.lastIndexOf(QLatin1Char('>'));
        if (gt >= 0)
            piece.truncate(gt);
        const int lt = piece.lastIndexOf(QLatin1Char('<'));
        if (lt >= 0) {
            piece = piece.mid(lt);
            piece.remove(QLatin1Char('<'));
        }
        // Whatever follows a line break is dropped, so an entry cannot bring further lines into a
        // mail header.
        const int crlf = piece.indexOf(QLatin1String("\r\n"));
        if (crlf >= 0)
            piece.truncate(crlf);
        piece = piece.trimmed();
        // A blank piece would become an empty recipient on the wire.
        if (!piece.isEmpty())
            out.append(piece);
    }
    out.removeDuplicates();
    return out;
}

namespace {

// The address part of "name <address>" or of a bare address; lt is the
// position of the last '<' in the trimmed text, or -1.
QString addressPart(const QString& trimmed, int lt)
{
    if (lt < 0)
        return trimmed;
    QString address = trimmed.mid(lt);
    address.remove(QLatin1Char('<'));
    address.remove(QLatin1Char('>'));
    return address.trimmed();
}

} // namespace

void getUserAccountInfo::getNameAndAddress(const QString& text, QString& name, QString& address)
{
    const QString t = text.trimmed();
    const int lt = t.lastIndexOf(QLatin1Char('<'));
    address = addressPart(t, lt);
    name = lt < 0 ? t : t.left(lt).trimmed();
    if (name.isEmpty() || isMailAddress(name))
        name = address.section(QLatin1Char('@'), 0, 0).trimmed();
}

QString getUserAccountInfo::getNameListFromAddresses(const QString& list)
{
    QString t = list;
    t.replace(QLatin1Char(','), QLatin1Char(';'));
    const QStringList pieces = t.split(QLatin1Char(';'));
    QString out;
    for (const QString& piece : pieces) {
        const int lt = piece.indexOf(QLatin1Char('<'));
        QString name = (lt < 0 ? piece : piece.left(lt)).trimmed();
        if (name.isEmpty()) {
            const int at = piece.indexOf(QLatin1Char('@'));
            name = at < 0 ? piece : piece.left(at);
            name.remove(QLatin1Char('<'));
        }
        out += name.trimmed() + QLatin1String("; ");
    }
    // split returns at least one piece even for an empty list, so there is always a closing "; "
    // to take off.
    out.chop(2);
    return out;
}

QString getUserAccountInfo::getAccountDisplayName(const QString& address)
{
    const int at = address.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return address;
    const QString user = address.left(at);
    const QString domain = address.mid(at + 1);
    const int dot = domain.lastIndexOf(QLatin1Char('.'));
    const QString head = dot < 0 ? domain : domain.left(dot);
    return head + QLatin1Char('(') + user + QLatin1Char(')');
}

QString getUserAccountInfo::getStringBetween(const QString& text, const QString& begin,
                                             const QString& end)
{
    // The first begin and the last end are used, so the widest span counts. If either is missing,
    // the text comes back unchanged and untrimmed.
    const int b = text.indexOf(begin);
    const int e = text.lastIndexOf(end);
    if (b < 0 || e < 0)
        return text;
    const int start = b + begin.size();
    // An end mark found only before the begin mark is ignored: "a> <b" gives "b".
    if (e < start)
        return text.mid(start).trimmed();
    return text.mid(start, e - start).trimmed();
}

QString getUserAccountInfo::dataFilePath(const QString& fileName)
{
    // Absolute paths pass through, so the file functions built on this also accept files outside
    // the data folder.
    if (QDir::isAbsolutePath(fileName))
        return fileName;
    return appDataPath + QLatin1Char('/') + fileName;
}

QString getUserAccountInfo::getContentFromFile(const QString& fileName)
{
    QFile file(dataFilePath(fileName));
    // A file that cannot be opened looks the same to the caller as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QString text = QString::fromUtf8(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

QString getUserAccountInfo::getContentFromFileOrInstalled(const QString& fileName)
{
    const QString text = getContentFromFile(fileName);
    // A file holding nothing but blanks counts as absent. The installed copy is returned as read,
    // without the line end conversion of getContentFromFile.
    if (!text.trimmed().isEmpty())
        return text;
    QFile installed(installPath(fileName));
    return installed.open(QIODevice::ReadOnly) ? QString::fromUtf8(installed.readAll()) : text;
}

void getUserAccountInfo::writeContentIntoFile(const QString& fileName, const QString& content)
{
    if (fileName.isEmpty()) {
        qDebug() << "write content to file with empty filename.";
        return;
    }
    const QString path = dataFilePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        qDebug() << "write file open failed:" << file.errorString() << path;
        return;
    }
    // A closing newline is always added, and getContentFromFile does not take it off; allow for it
    // when comparing what was written with what is read.
    const QByteArray bytes = content.toUtf8() + '\n';
    // write may just fill a buffer, so flush is needed to bring an error such as a full disk to
    // light. The old content is gone by then, as opening truncated the file.
    if (file.write(bytes) != bytes.size() || !file.flush())
        qDebug() << "write file failed:" << file.errorString() << path;
}

void getUserAccountInfo::writeBinaryIntoFile(const QString& fileName, const QByteArray& data)
{
    const QString path = dataFilePath(fileName);
    QFile file(path);
    // Opened without the Text flag, so that Windows does not turn newline bytes in the data into
    // CRLF.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug() << "write bin open file failed:" << path << file.errorString();
        return;
    }
    if (file.write(data) != data.size() || !file.flush())
        qDebug() << "write bin file failed:" << path << file.errorString();
}

void getUserAccountInfo::removeFilesInFolder(const QString& folder)
{
    const QDir dir(dataFilePath(folder));
    // Takes the plain files directly in the folder; subfolders and hidden files stay.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& file : files)
        QFile::remove(file.absoluteFilePath());
}

bool getUserAccountInfo::removeFolderRecursively(const QString& folder)
{
    // An empty name would resolve to the data folder itself and wipe all of it.
    if (folder.isEmpty())
        return false;
    const QString path = dataFilePath(folder);
    const QFileInfo info(path);
    // The link test comes before isDir, which would look through the link. Just the link goes, and
    // its target stays.
    if (info.isSymLink())
        return QFile::remove(path);
    // True means there is no folder to remove, so a repeated call also succeeds.
    if (!info.isDir())
        return true;
    removeEntries(path);
    // rmdir refuses a folder that still holds something, so false also covers entries that could
    // not be deleted inside.
    return QDir().rmdir(path);
}

QString getUserAccountInfo::removeInvalidFileNameChars(const QString& name)
{
    QString out;
    out.reserve(name.size());
    static const QString invalid = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : name) {
        if (invalid.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F)
            continue;
        out += c;
    }
    // A leading dot would hide the file (and "." / ".." name folders).
    int dots = 0;
    // Dots are counted after the filtering, because removing characters can bring a dot to the
    // front: "?.txt" becomes ".txt" and then "txt". A name such as "..." ends up empty, so the
    // caller needs a substitute.
    while (dots < out.size() && out.at(dots) == QLatin1Char('.'))
        ++dots;
    out.remove(0, dots);
    return out;
}

QString getUserAccountInfo::getFileMimeType(const QString& path)
{
    if (path.isEmpty())
        return QString();
    return QMimeDatabase().mimeTypeForFile(dataFilePath(path)).name();
}

QString getUserAccountInfo::getSizeWithUnit(const QString& byteCount)
{
    if (byteCount.isEmpty())
        return QString();
    bool ok = false;
    float value = byteCount.toFloat(&ok);
    // Unreadable or infinite input counts as zero and shows as "0 B".
    if (!ok || !qIsFinite(value))
        value = 0.0f;
    static const char* const units[] = {"B", "KB", "MB", "GB"};
    int unit = 0;
    // The comparison is strict: 1024 stays "1024 B", while 1536 becomes "1.5KB". Division stops at
    // GB, so larger sizes just get a larger number.
    while (value > 1024.0f && unit < 3) {
        value *= 1.0f / 1024.0f;
        ++unit;
    }
    // Bytes are whole: "927 B", never "927.0B".
    if (unit == 0)
        return QString::number(qRound64(double(value))) + QStringLiteral(" B");
    return QString::number(double(value), 'f', 1) + QLatin1String(units[unit]);
}

QString getUserAccountInfo::getAttachmentIconPath(const QString& fileName)
{
    // A name without a dot is taken as its own extension, so a file called "pdf" gets the pdf
    // icon.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? fileName : fileName.mid(dot + 1);
    static const QStringList images = {QStringLiteral("gif"), QStringLiteral("jpeg"),
                                       QStringLiteral("bmp"), QStringLiteral("jpg"),
                                       QStringLiteral("png")};
    static const QStringList own = {
        QStringLiteral("pptx"), QStringLiteral("ppt"), QStringLiteral("xlsx"), QStringLiteral("xls"),
        QStringLiteral("docx"), QStringLiteral("doc"), QStringLiteral("txt"), QStringLiteral("rar"),
        QStringLiteral("psd"),  QStringLiteral("pdf"), QStringLiteral("mp3"), QStringLiteral("html")};
    QString icon;
    // Images share one icon, so their case does not matter. The other extensions become part of a
    // resource name, which is case-sensitive; "PDF" therefore gets the default icon.
    if (images.contains(ext, Qt::CaseInsensitive))
        icon = QStringLiteral("brelmond_Details_png.png");
    else if (own.contains(ext, Qt::CaseSensitive))
        icon = QStringLiteral("brelmond_Details_") + ext + QStringLiteral(".png");
    else
        icon = QStringLiteral("brelmond_Details_default.png");
    return attachIconPrefix + icon;
}

void getUserAccountInfo::getHeadPortraitInfo(const QString& name, QString& initials, int& colorIndex)
{
    // An empty name leaves both outputs untouched, so the caller must set them beforehand.
    if (name.isEmpty())
        return;
    const QByteArray bytes = gbkCodec()->fromUnicode(name);
    // In GBK a character outside ASCII starts with a byte of 0x80 or above. Two word bytes in
    // front therefore mean two ASCII characters: "Li Na" gives "Li", but "A-b" gives "A".
    const bool firstWord = !bytes.isEmpty() && isWordByte(bytes.at(0));
    const bool secondWord = bytes.size() > 1 && isWordByte(bytes.at(1));
    initials = firstWord && secondWord ? name.left(2) : firstCharacter(name);

    const QChar first = initials.at(0);
    // A leading '7' gives 7 % 6 = 1. '0' and '6' give 0 and go on to the test below, like names
    // that start with no digit.
    colorIndex = (first >= QLatin1Char('0') && first <= QLatin1Char('9')) ? (first.unicode() - '0') % 6 : 0;
    if (colorIndex == 0) {
        const int at = firstWord ? 1 : 0;
        // The second byte decides after a leading word byte: "Li" has 'i' and gets 1, "Ada" has
        // 'd' and keeps 0. A single letter has no second byte; the zero byte matches neither
        // range.
        const char c = at < bytes.size() ? bytes.at(at) : '\0';
        if ((c >= 'G' && c <= 'Z') || (c >= 'g' && c <= 'z'))
            colorIndex = 1;
    }
}

int getUserAccountInfo::getPortraitColorIndex(const QString& name)
{
    static const QString alphabet = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
    const QString pinyin = PinyinConverter().getPinyin(name.toLower());
    if (pinyin.isEmpty())
        return 5;
    const int index = alphabet.indexOf(pinyin.at(0));
    if (index < 0)
        return 5;
    // Seven characters share a colour: 'a' at index 10 gives 1, 's' at 28 gives 4. Only 'z' at 35
    // reaches 5, which is the value for names without a match, so it is moved to 4.
    const int colour = index / 7;
    return colour == 5 ? 4 : colour;
}

void getUserAccountInfo::initOfficialAccountMap()
{
    if (!officialAccountMap.isEmpty())
        return;
    // Of two rows with the same key, the later one wins.
    for (int i = 0; i < officialAccountRowCount; ++i)
        officialAccountMap.insert(QString::fromLatin1(officialAccountRows[i].key),
                                  QString::fromLatin1(officialAccountRows[i].icon));
}

QString getUserAccountInfo::getOfficialAccountIcon(const QString& sender)
{
    // Only the address counts here: the name's rule (an address check per
    // call) is not needed, and a fetch asks this for thousands of contacts.
    const QString t = sender.trimmed();
    // Domains compare without regard to case.
    const QString address = addressPart(t, t.lastIndexOf(QLatin1Char('<'))).toLower();
    const QString provider = QString::fromLatin1(officialAccountProviderDomain);
    const QString domain = address.section(QLatin1Char('@'), 1);
    // The dot is part of the comparison, so a subdomain of the provider counts, but a longer
    // domain that merely ends in the same letters does not.
    const bool ofProvider = domain == provider || domain.endsWith(QLatin1Char('.') + provider);
    // Under the provider's domain the full address is the key; elsewhere the domain alone decides.
    // Both are in lower case here, so the table's keys must be too.
    const QString key = ofProvider ? address : domain;
    initOfficialAccountMap();
    const auto it = officialAccountMap.constFind(key);
    // Empty text tells the caller that the sender has no icon of its own.
    if (it == officialAccountMap.constEnd())
        return QString();
    return officialIconPrefix + it.value() + QStringLiteral(".png");
}
