/*
 * Builds and parses MIME messages in memory. A field holds a value with its parameters, a header
 * keeps fields in order, and a body adds content and child parts that it owns and deletes. Writing
 * measures first and fills second: storedSize() adds up the bytes, write() puts header, content
 * and children into a buffer of that size, so the two must change together. Parsing runs the other
 * way: header, content up to the first delimiter, then each child recursively. MimeCoderRegistry
 * supplies the codecs, by field name or transfer encoding. A part with children needs a boundary
 * before it is written.
 */
#include "mail/message/mime/Mime.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextCodec>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

using namespace mimechar;

namespace {

bool iequals(const QByteArray& a, const char* b)
{
    return qstricmp(a.constData(), b) == 0;
}

bool startsWithNoCase(const QByteArray& value, const char* prefix)
{
    const int n = int(qstrlen(prefix));
    return value.size() >= n && qstrnicmp(value.constData(), prefix, uint(n)) == 0;
}

// RFC 2045 tspecials: what ends an unquoted parameter value.
bool isTSpecial(unsigned char c)
{
    switch (c) {
    case '(': case ')': case '<': case '>': case '@': case ',': case ';': case ':':
    case '\\': case '"': case '/': case '[': case ']': case '?': case '=':
        return true;
    default:
        return false;
    }
}

// Finds the attribute among the parameters of a field value; [start, end)
// is its value, quotation marks included.
bool findParameter(const QByteArray& v, const QByteArray& attribute, int& start, int& end)
{
    const int n = v.size();
    // Everything before the first ';' is the main value, such as "text/plain", so without a ';'
    // there are no parameters to search.
    int i = v.indexOf(';');
    if (i < 0 || attribute.isEmpty())
        return false;
    while (i < n) {
        while (i < n && (v.at(i) == ';' || isWhite(uchar(v.at(i)))))
            ++i;
        const int nameStart = i;
        while (i < n && v.at(i) != '=' && v.at(i) != ';')
            ++i;
        if (i >= n)
            return false;
        // A name without '=' is no parameter; the loop goes on from this ';'.
        if (v.at(i) == ';')
            continue;
        const int nameLength = i - nameStart;
        // The name must equal the attribute, ignoring case, or be followed by white space. Looking
        // for "name" accepts "name =x" but not "name*=x".
        const bool match = nameLength >= attribute.size()
            && qstrnicmp(v.constData() + nameStart, attribute.constData(), uint(attribute.size())) == 0
            && (nameLength == attribute.size() || isWhite(uchar(v.at(nameStart + attribute.size()))));
        int k = i + 1;
        while (k < n && isWhite(uchar(v.at(k))))
            ++k;
        int m = k;
        // In a quoted value a backslash takes the next character with it, so \" does not end the
        // value. qMin() keeps the end inside the field when the closing mark is absent.
        if (m < n && v.at(m) == '"') {
            ++m;
            while (m < n && v.at(m) != '"') {
                if (v.at(m) == '\\' && m + 1 < n)
                    ++m;
                ++m;
            }
            m = qMin(n, m + 1);
        } else {
            while (m < n && !isWhite(uchar(v.at(m))) && !isTSpecial(uchar(v.at(m))))
                ++m;
        }
        if (match) {
            start = k;
            end = m;
            return true;
        }
        // The search resumes behind the value, so a ';' inside quotation marks is not taken for a
        // separator.
        i = v.indexOf(';', m);
        if (i < 0)
            return false;
    }
    return false;
}

// Returns the value with quotation marks around it. A value that already has a mark at either end
// counts as quoted and only gets the one it lacks: abc and "abc both become "abc", while the bare
// a"b becomes "a\"b".
QByteArray quoteParameter(const QByteArray& value)
{
    if (value.isEmpty())
        return "\"\"";
    const bool opens = value.startsWith('"');
    const bool closes = value.size() >= 2 && value.endsWith('"');
    if (!opens && !closes && (value.contains('"') || value.contains('\\'))) {
        // A bare value with quotation marks or backslashes: quoted pairs keep it intact.
        QByteArray q = "\"";
        for (char c : value) {
            if (c == '"' || c == '\\')
                q += '\\';
            q += c;
        }
        return q + '"';
    }
    QByteArray q = value;
    if (!opens)
        q.prepend('"');
    // The length test stops a lone quotation mark from counting as its own closing mark; it
    // becomes "".
    if (value.size() < 2 || !value.endsWith('"'))
        q.append('"');
    return q;
}

// Reverses quoteParameter(): "a\"b" gives a"b. An unquoted value comes back as it is, and an
// absent closing mark is tolerated.
QByteArray unquoteParameter(const QByteArray& value)
{
    if (!value.startsWith('"'))
        return value;
    QByteArray inner = value.mid(1);
    if (inner.endsWith('"'))
        inner.chop(1);
    if (!inner.contains('\\'))
        return inner;
    QByteArray out;
    for (int i = 0; i < inner.size(); ++i) {
        // The backslash is dropped and the character behind it kept; a backslash at the very end
        // has nothing to escape and stays.
        if (inner.at(i) == '\\' && i + 1 < inner.size())
            ++i;
        out += inner.at(i);
    }
    return out;
}

// getMediaTypeIndex() returns the position in this array, so the order has to follow the MEDIA_
// constants, and MEDIA_UNKNOWN must not exceed the number of names.
const char* const mediaTypeNames[] = {"text", "image", "audio", "video", "application", "multipart", "message"};

struct ExtensionRow
{
    const char* extension;
    const char* mediaType;
};

// Searched from the top without regard to case. Extensions are written without the dot.
const ExtensionRow extensionTable[] = {
    {"xml", "application/xml"},
    {"doc", "application/msword"},
    {"rtf", "application/rtf"},
    {"xls", "application/vnd.ms-excel"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"gif", "image/gif"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"wav", "audio/basic"},
    {"mp3", "audio/basic"},
    {"mpg", "video/mpeg"},
    {"mpeg", "video/mpeg"},
};

// Shared by the whole process, hence atomic: parts may get their boundaries on several threads.
std::atomic<int> boundaryCounter{0};

// 1, 2, ..., 9, then 1 again.
int nextBoundaryCounter()
{
    // A failed exchange reloads old, so value is worked out again on each pass. With 8 stored, the
    // call returns 9 and stores 0, and the next call returns 1.
    int old = boundaryCounter.load();
    int value;
    do {
        value = old + 1;
    } while (!boundaryCounter.compare_exchange_weak(old, value >= 9 ? 0 : value));
    return value;
}

// Returns the offset from the start of data, or -1. A negative start is moved to 0, which lets
// parseFrom() step back two bytes without checking.
qint64 findBytes(const char* data, qint64 length, const QByteArray& needle, qint64 from)
{
    if (from < 0)
        from = 0;
    const qint64 m = needle.size();
    if (m == 0 || length - from < m)
        return -1;
    const char first = needle.at(0);
    const char* p = data + from;
    // This is the last position where the whole needle still fits, so memcmp() stays within the
    // data.
    const char* last = data + length - m;
    while (p <= last) {
        p = static_cast<const char*>(memchr(p, first, size_t(last - p + 1)));
        if (!p)
            return -1;
        if (memcmp(p, needle.constData(), size_t(m)) == 0)
            return p - data;
        ++p;
    }
    return -1;
}

// Bytes for a text in a charset that can hold it, and that charset.
QByteArray encodeText(const QString& text, QByteArray& charset)
{
    QTextCodec* codec = charset.isEmpty() ? nullptr : QTextCodec::codecForName(charset);
    // An empty or unknown charset, or one that cannot hold the text, gives way to UTF-8. The
    // caller's charset is overwritten too, so that what it declares matches the bytes.
    if (!codec || !codec->canEncode(text)) {
        codec = QTextCodec::codecForName("UTF-8");
        charset = "utf-8";
    }
    return codec->fromUnicode(text);
}

bool isAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------- field

void CMimeField::setParameter(const QByteArray& attribute, const QByteArray& value)
{
    // The value is stored quoted because findParameter() ends an unquoted one at characters such
    // as '='. A boundary made by assignBoundary() contains '=' and would be cut short.
    const QByteArray quoted = quoteParameter(value);
    int start = 0;
    int end = 0;
    if (findParameter(m_value, attribute, start, end))
        m_value.replace(start, end - start, quoted);
    else
        m_value += "; " + attribute + '=' + quoted;
}

// An absent parameter and an empty one both give an empty result.
QByteArray CMimeField::getParameter(const QByteArray& attribute) const
{
    int start = 0;
    int end = 0;
    if (!findParameter(m_value, attribute, start, end))
        return QByteArray();
    return unquoteParameter(m_value.mid(start, end - start));
}

// ---------------------------------------------------------------- header

CMimeHeader::~CMimeHeader()
{
    CMimeHeader::reset();
}

void CMimeHeader::reset()
{
    m_fields.clear();
}

// Replaces the first field of that name where it stands, taking over the new spelling of the name,
// or appends one. Further fields with the same name are left alone.
void CMimeHeader::setFieldValue(const QByteArray& name, const QByteArray& value, const QByteArray& charset)
{
    if (CMimeField* f = getField(name)) {
        f->setName(name);
        f->setValue(value);
        f->setCharset(charset);
        return;
    }
    m_fields.append(CMimeField(name, value, charset));
}

void CMimeHeader::setFieldText(const QByteArray& name, const QString& text, const QByteArray& charset)
{
    QByteArray cs = charset;
    const QByteArray bytes = encodeText(text, cs);
    setFieldValue(name, bytes, cs);
}

const CMimeField* CMimeHeader::getField(const QByteArray& name) const
{
    for (const CMimeField& f : m_fields)
        if (qstricmp(f.getName().constData(), name.constData()) == 0)
            return &f;
    return nullptr;
}

// The pointer leads into m_fields, so use it only until fields are added or removed.
CMimeField* CMimeHeader::getField(const QByteArray& name)
{
    for (CMimeField& f : m_fields)
        if (qstricmp(f.getName().constData(), name.constData()) == 0)
            return &f;
    return nullptr;
}

QByteArray CMimeHeader::getFieldValue(const QByteArray& name) const
{
    const CMimeField* f = getField(name);
    return f ? f->getValue() : QByteArray();
}

QByteArray CMimeHeader::getFieldCharset(const QByteArray& name) const
{
    const CMimeField* f = getField(name);
    return f ? f->getCharset() : QByteArray();
}

// Appends even when the name is already present, for fields that may repeat. Lookups by name find
// the first one.
void CMimeHeader::addField(const CMimeField& field)
{
    m_fields.append(field);
}

int CMimeHeader::removeField(const QByteArray& name)
{
    int removed = 0;
    // Going backwards keeps the indexes still to be visited valid after a removal.
    for (int i = m_fields.size() - 1; i >= 0; --i) {
        if (qstricmp(m_fields.at(i).getName().constData(), name.constData()) == 0) {
            m_fields.removeAt(i);
            ++removed;
        }
    }
    return removed;
}

// Returns false and creates nothing when the field is absent, unlike setCharsetParam(), which adds
// a Content-Type.
bool CMimeHeader::setParameter(const QByteArray& fieldName, const QByteArray& attribute, const QByteArray& value)
{
    CMimeField* f = getField(fieldName);
    if (!f)
        return false;
    f->setParameter(attribute, value);
    return true;
}

QByteArray CMimeHeader::getParameter(const QByteArray& fieldName, const QByteArray& attribute) const
{
    const CMimeField* f = getField(fieldName);
    return f ? f->getParameter(attribute) : QByteArray();
}

// Without a Content-Type the part counts as text. Letter case is kept: "Text/html" gives "Text".
QByteArray CMimeHeader::getMainType() const
{
    const CMimeField* f = getField("Content-Type");
    if (!f)
        return "text";
    const QByteArray v = f->getValue().trimmed();
    const int slash = v.indexOf('/');
    return slash < 0 ? v : v.left(slash).trimmed();
}

// Compares only the start of the value, so "Multipart/mixed; boundary=..." matches "multipart". An
// absent Content-Type counts as text.
int CMimeHeader::getMediaTypeIndex() const
{
    const CMimeField* f = getField("Content-Type");
    const QByteArray v = f ? f->getValue().trimmed() : QByteArray("text");
    for (int i = 0; i < MEDIA_UNKNOWN; ++i)
        if (startsWithNoCase(v, mediaTypeNames[i]))
            return i;
    return MEDIA_UNKNOWN;
}

QByteArray CMimeHeader::getTransferEncoding() const
{
    return getFieldValue("Content-Transfer-Encoding").trimmed();
}

// Makes the part a multipart with the given boundary, or with a generated one if it is empty.
void CMimeHeader::assignBoundary(const QByteArray& boundary)
{
    QByteArray b = boundary;
    if (b.isEmpty()) {
        const int counter = nextBoundaryCounter();
        QRandomGenerator* rng = QRandomGenerator::global();
        const int first = int(rng->bounded(32768));
        const int second = int(rng->bounded(32768));
        // The generated text has 35 characters and fits easily. Counter 3, second 512 and first 7
        // give "__=_Part_Boundary_003_000512.000007".
        char text[64];
        snprintf(text, sizeof text, "__=_Part_Boundary_%03d_%06d.%06d", counter, second, first);
        b = text;
    }
    if (CMimeField* f = getField("Content-Type")) {
        // Another type is replaced as a whole, losing parameters such as charset or name. An
        // existing multipart subtype, such as multipart/alternative, is kept.
        if (!startsWithNoCase(f->getValue().trimmed(), "multipart"))
            f->setValue("multipart/mixed");
        f->setParameter("boundary", b);
        return;
    }
    CMimeField f("Content-Type", "multipart/mixed");
    f.setParameter("boundary", b);
    m_fields.append(f);
}

// Sets only the parameter that describes the content. The content is not converted, and the
// field's own charset, used to encode its value, is unchanged.
void CMimeHeader::setCharsetParam(const QByteArray& charset)
{
    if (CMimeField* f = getField("Content-Type")) {
        f->setParameter("charset", charset);
        return;
    }
    CMimeField f("Content-Type", "text/plain");
    f.setParameter("charset", charset);
    m_fields.append(f);
}

QByteArray CMimeHeader::formatDateValue(const QDateTime& when)
{
    // The names are fixed in English because the mail date format requires them whatever the
    // locale.
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = when.date();
    const QTime t = when.time();
    // The sign is taken before qAbs(), so division and remainder work on a positive number. An
    // offset of -12600 seconds is -210 minutes and prints as "-0330".
    int offset = when.offsetFromUtc() / 60;
    const char sign = offset < 0 ? '-' : '+';
    offset = qAbs(offset);
    char text[64];
    snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d %c%02d%02d",
             days[qBound(1, d.dayOfWeek(), 7) - 1], d.day(), months[qBound(1, d.month(), 12) - 1],
             d.year(), t.hour(), t.minute(), t.second(), sign, offset / 60, offset % 60);
    return QByteArray(text);
}

void CMimeHeader::setDateField()
{
    setDateField(QDateTime::currentDateTime());
}

void CMimeHeader::setDateField(const QDateTime& when)
{
    setFieldValue("Date", formatDateValue(when));
}

// Only the part behind the last dot counts, so "a.tar.ZIP" is application/zip. No dot or an
// unknown extension gives application/octet-stream.
QByteArray CMimeHeader::mediaTypeForFileName(const QString& fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QByteArray ext = fileName.mid(dot + 1).toUtf8();
        for (const ExtensionRow& row : extensionTable)
            if (iequals(ext, row.extension))
                return row.mediaType;
    }
    return "application/octet-stream";
}

void CMimeHeader::setAttachmentName(const QString& fileName)
{
    CMimeField* f = getField("Content-Type");
    QByteArray charset = f ? f->getCharset() : QByteArray();
    const bool ascii = isAscii(fileName);
    // A non-ASCII name is written as encoded words, so the field has to
    // declare the charset the name is in.
    const QByteArray name = ascii ? fileName.toLatin1() : encodeText(fileName, charset);
    // An existing Content-Type keeps its media type and only gets the name; the type is derived
    // from the extension only when there is none.
    if (f) {
        f->setParameter("name", name);
        if (!ascii)
            f->setCharset(charset);
        return;
    }
    CMimeField field("Content-Type", mediaTypeForFileName(fileName), ascii ? QByteArray() : charset);
    field.setParameter("name", name);
    m_fields.append(field);
}

// Has to follow writeFields() step by step, with the same codec and charset, since writeToBytes()
// allocates by this result. The 4 stands for ": " and the line end, the final 2 for the empty
// line.
qint64 CMimeHeader::storedSize() const
{
    qint64 size = 0;
    for (const CMimeField& f : m_fields) {
        auto codec = MimeCoderRegistry::createFieldCodec(f.getName());
        codec->setCharset(f.getCharset());
        const QByteArray value = f.getValue();
        codec->setInput(value, true);
        size += f.getName().size() + 4 + codec->encodedLength();
    }
    return size + 2;
}

// Returns the bytes written, or 0 when a field name or the closing empty line has no room. The
// flag is only ever raised here, so the caller must start it at false and can collect it over many
// parts.
qint64 CMimeHeader::writeFields(char* buffer, qint64 size, bool& truncated) const
{
    qint64 pos = 0;
    for (const CMimeField& f : m_fields) {
        const QByteArray name = f.getName();
        // The 4 covers ": " and the line end, so the separators below need no checks of their own.
        if (size - pos < name.size() + 4) {
            truncated = true;
            return 0;
        }
        memcpy(buffer + pos, name.constData(), size_t(name.size()));
        pos += name.size();
        buffer[pos++] = ':';
        buffer[pos++] = ' ';
        auto codec = MimeCoderRegistry::createFieldCodec(name);
        codec->setCharset(f.getCharset());
        const QByteArray value = f.getValue();
        codec->setInput(value, true);
        // Two bytes are held back for the line end, which is written even when the value was cut.
        pos += codec->encode(buffer + pos, size - pos - 2);
        if (!codec->isComplete())
            truncated = true;
        buffer[pos++] = '\r';
        buffer[pos++] = '\n';
    }
    if (size - pos < 2) {
        truncated = true;
        return 0;
    }
    buffer[pos++] = '\r';
    buffer[pos++] = '\n';
    return pos;
}

qint64 CMimeHeader::writeTo(char* buffer, qint64 size) const
{
    bool truncated = false;
    return writeFields(buffer, size, truncated);
}

// Appends the fields found and returns the offset behind the empty line, or 0 when a line has no
// colon. Data that ends without an empty line is accepted and gives length. Existing fields are
// not cleared; CMimeBody::parseFrom() resets first.
qint64 CMimeHeader::parseFrom(const char* data, qint64 length)
{
    // Empty input counts as a header without fields; the positive result lets an empty child part
    // pass as valid.
    if (length <= 0)
        return 2;
    qint64 i = 0;
    while (i < length) {
        // A line end at the start of a line closes the header. CRLF, a bare LF and a bare CR are
        // accepted: in "A: b\r\n\r\nx" the empty line is at 6 and the result is 8.
        if (data[i] == '\r' || data[i] == '\n')
            return (data[i] == '\r' && i + 1 < length && data[i + 1] == '\n') ? i + 2 : i + 1;
        qint64 colon = i;
        // Stopping at the line end keeps a line without a colon from borrowing the colon of the
        // next.
        while (colon < length && data[colon] != ':' && data[colon] != '\n')
            ++colon;
        if (colon >= length || data[colon] != ':')
            return 0;
        const QByteArray name = QByteArray(data + i, int(colon - i)).trimmed();
        qint64 j = colon + 1;
        while (j < length && (data[j] == ' ' || data[j] == '\t'))
            ++j;
        qint64 valueEnd = length;
        qint64 next = length;
        for (qint64 k = j; k < length;) {
            const char* lf = static_cast<const char*>(memchr(data + k, '\n', size_t(length - k)));
            if (!lf)
                break;
            const qint64 e = lf - data;
            // A line that starts with a space or tab continues the value. The line break stays in
            // the raw bytes handed to the codec.
            if (e + 1 < length && (data[e + 1] == ' ' || data[e + 1] == '\t')) {
                k = e + 1;
                continue;
            }
            // The CR of a CRLF is not part of the value; e > j keeps an empty value from reaching
            // back before its start.
            valueEnd = (e > j && data[e - 1] == '\r') ? e - 1 : e;
            next = e + 1;
            break;
        }
        auto codec = MimeCoderRegistry::createFieldCodec(name);
        const QByteArray raw(data + j, int(qMax<qint64>(0, valueEnd - j)));
        codec->setInput(raw, false);
        const QByteArray value = codec->output();
        // The charset found by the codec is stored with the field, so that writing it again
        // encodes with the same one.
        m_fields.append(CMimeField(name, value, codec->charset()));
        i = next;
    }
    return i;
}

// ---------------------------------------------------------------- body

CMimeBody::~CMimeBody()
{
    CMimeBody::reset();
}

void CMimeBody::reset()
{
    // Children first, depth first through their own destructors.
    qDeleteAll(m_children);
    // The object lives on when parseFrom() calls this, so the deleted pointers must leave the
    // list.
    m_children.clear();
    m_content.clear();
    m_loadError.clear();
    m_writeError.clear();
    CMimeHeader::reset();
}

// Null data gives an empty body. A size of 0 or less means a NUL-terminated string whose length is
// measured, so such a pointer must really be terminated.
qint64 CMimeBody::setBodyContent(const char* data, qint64 size)
{
    if (!data)
        size = 0;
    else if (size <= 0)
        size = qint64(qstrlen(data));
    m_content = QByteArray(data, int(qMin<qint64>(size, INT_MAX - 64)));
    // New content replaces whatever a failed file load left behind; otherwise write() would go on
    // refusing this part.
    m_loadError.clear();
    return m_content.size();
}

qint64 CMimeBody::setBodyContent(const QByteArray& data)
{
    m_content = data;
    m_loadError.clear();
    return m_content.size();
}

// On failure the content is empty and m_loadError is set, which makes write() return -1 for this
// part and every part above it until content is set, a load succeeds or the part is reset.
bool CMimeBody::loadBodyFromFile(const QString& path)
{
    m_content.clear();
    m_loadError.clear();
    const QString shown = QDir::toNativeSeparators(path);
    auto fail = [&](const QString& why) {
        m_content.clear();
        m_loadError = QStringLiteral("Cannot read the file \"%1\": %2").arg(shown, why);
        qWarning().noquote() << m_loadError;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no path given"));
    if (QFileInfo(path).isDir())
        return fail(QStringLiteral("it is a folder"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    QByteArray data;
    // A sequential device such as a pipe has no usable size and is read until it ends.
    if (file.isSequential()) {
        data = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return fail(file.errorString());
    } else {
        const qint64 size = file.size();
        // The content must fit a QByteArray, whose size is an int. Dividing before multiplying
        // keeps the limit itself within int; writeToBytes() checks the encoded total separately.
        if (size > INT_MAX / 4 * 3 - 4096)
            return fail(QStringLiteral("it is too large to attach"));
        if (size > 0) {
            data = QByteArray(int(size), Qt::Uninitialized);
            qint64 got = 0;
            // read() may deliver less than asked for, so it is repeated until the size is reached
            // or the file ends early.
            while (got < size) {
                const qint64 r = file.read(data.data() + got, size - got);
                if (r < 0)
                    return fail(file.errorString());
                if (r == 0)
                    break;
                got += r;
            }
            // Cuts off the uninitialized tail if the file turned out shorter than its reported
            // size.
            data.resize(int(got));
        }
    }
    file.close();
    m_content = data;
    setAttachmentName(QFileInfo(path).fileName());
    return true;
}

// The new part belongs to this one and must not be deleted by the caller. It goes in front of
// before, or to the end if that is null or not a direct child.
CMimeBody* CMimeBody::addChildPart(const QByteArray& mediaType, CMimeBody* before)
{
    CMimeBody* part = MimeCoderRegistry::createBodyPart(mediaType.isEmpty() ? QByteArray("text") : mediaType)
                          .release();
    const int at = before ? m_children.indexOf(before) : -1;
    if (at < 0)
        m_children.append(part);
    else
        m_children.insert(at, part);
    return part;
}

// Deletes the child, so the pointer is dead after true. One that is not a direct child is left
// untouched and gives false.
bool CMimeBody::removeChildPart(CMimeBody* child)
{
    const int at = m_children.indexOf(child);
    if (at < 0)
        return false;
    m_children.removeAt(at);
    delete child;
    return true;
}

// Children come before m_writeError because a child's failure passes up through write() as a bare
// -1, leaving the text in the child.
QString CMimeBody::errorString() const
{
    if (!m_loadError.isEmpty())
        return m_loadError;
    for (const CMimeBody* child : m_children) {
        const QString e = child->errorString();
        if (!e.isEmpty())
            return e;
    }
    return m_writeError;
}

qint64 CMimeBody::storedSize() const
{
    qint64 size = CMimeHeader::storedSize();
    auto codec = MimeCoderRegistry::createTransferCodec(getTransferEncoding());
    codec->setInput(m_content, true);
    size += codec->encodedLength();
    if (!m_children.isEmpty()) {
        const qint64 b = getBoundary().size();
        // Each delimiter costs the boundary plus 6 ("\r\n--" and "\r\n"), the closing one plus 8.
        // A boundary of 35 adds 41 per child and 43 at the end.
        for (const CMimeBody* child : m_children)
            size += child->storedSize() + b + 6;
        size += b + 8;
    }
    return size;
}

// Returns the bytes written, 0 if the header had no room, or -1 for an error whose text
// errorString() finds. A positive result can still be incomplete; truncated tells.
qint64 CMimeBody::write(char* buffer, qint64 size, bool& truncated) const
{
    m_writeError.clear();
    if (!m_loadError.isEmpty())
        return -1;
    qint64 pos = writeFields(buffer, size, truncated);
    if (pos <= 0)
        return 0;

    auto codec = MimeCoderRegistry::createTransferCodec(getTransferEncoding());
    codec->setInput(m_content, true);
    pos += codec->encode(buffer + pos, size - pos);
    if (!codec->isComplete())
        truncated = true;

    if (m_children.isEmpty())
        return pos;
    const QByteArray b = getBoundary();
    if (b.isEmpty()) {
        m_writeError = QStringLiteral("A multipart part has no boundary");
        return -1;
    }
    for (int i = 0; i < m_children.size(); ++i) {
        // The delimiter's own line end takes the place of the last one written.
        if (i == 0 && pos >= 2 && buffer[pos - 2] == '\r' && buffer[pos - 1] == '\n')
            pos -= 2;
        // If this delimiter has no room, the longer closing one below has none either.
        if (size - pos < b.size() + 6) {
            truncated = true;
            break;
        }
        memcpy(buffer + pos, "\r\n--", 4);
        memcpy(buffer + pos + 4, b.constData(), size_t(b.size()));
        memcpy(buffer + pos + 4 + b.size(), "\r\n", 2);
        pos += b.size() + 6;
        // The child gets the rest of the buffer and the same flag, so a cut at any depth reaches
        // the outermost caller.
        const qint64 r = m_children.at(i)->write(buffer + pos, size - pos, truncated);
        if (r < 0)
            return r;
        pos += r;
    }
    if (size - pos >= b.size() + 8) {
        memcpy(buffer + pos, "\r\n--", 4);
        memcpy(buffer + pos + 4, b.constData(), size_t(b.size()));
        memcpy(buffer + pos + 4 + b.size(), "--\r\n", 4);
        pos += b.size() + 8;
    } else {
        truncated = true;
    }
    return pos;
}

qint64 CMimeBody::writeTo(char* buffer, qint64 size) const
{
    bool truncated = false;
    return write(buffer, size, truncated);
}

// Changes out only on success.
bool CMimeBody::writeToBytes(QByteArray& out) const
{
    m_writeError.clear();
    const qint64 size = storedSize();
    if (size > INT_MAX - 64) {
        m_writeError = QStringLiteral("The message is too large to build in memory");
        qWarning().noquote() << m_writeError;
        return false;
    }
    QByteArray buffer(int(size), Qt::Uninitialized);
    bool truncated = false;
    const qint64 n = write(buffer.data(), size, truncated);
    if (n <= 0 || truncated) {
        // An error already recorded by this part or a child is the real cause and is kept.
        // Otherwise storedSize() and write() disagree.
        if (errorString().isEmpty())
            m_writeError = QStringLiteral("The message did not fit the size computed for it");
        qWarning().noquote() << "Building a message failed:" << errorString();
        return false;
    }
    // The first delimiter can reuse a line end already written, so the result may be shorter than
    // the computed size.
    buffer.resize(int(n));
    out = buffer;
    return true;
}

bool CMimeBody::writeToFile(const QString& path) const
{
    QByteArray bytes;
    if (!writeToBytes(bytes))
        return false;
    // Written beside the target and renamed over it, so a reader never sees
    // half a message. No sync to disk: the file only lives until it is sent.
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    // Taken before close(), which resets the error string.
    QString why = file.errorString();
    file.close();
    // std::rename() is used because QFile::rename() refuses to replace an existing file. Both
    // names are in one folder, hence on one file system, as a rename needs.
    if (ok && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        ok = false;
        why = QString::fromLocal8Bit(strerror(errno));
    }
    if (!ok) {
        QFile::remove(part);
        m_writeError = QStringLiteral("Cannot write the message to \"%1\": %2").arg(QDir::toNativeSeparators(path), why);
        qWarning().noquote() << m_writeError;
        return false;
    }
    return true;
}

// Replaces everything in this part. Returns the offset behind what was read, or 0 when a header is
// malformed, here or in a child.
qint64 CMimeBody::parseFrom(const char* data, qint64 length)
{
    reset();
    const qint64 h = CMimeHeader::parseFrom(data, length);
    if (h <= 0)
        return h;
    if (length <= 0)
        return h;
    const qint64 contentStart = qMin(h, length);
    const bool multipart = getMediaTypeIndex() == MEDIA_MULTIPART;
    const QByteArray b = getBoundary();
    const QByteArray delimiter = "\r\n--" + b;
    // The search for the first delimiter starts two bytes before the content, since its leading
    // CRLF may be the one that ends the header's empty line, just as write() produces it.
    qint64 first = -1;
    if (multipart && !b.isEmpty())
        first = findBytes(data, length, delimiter, contentStart - 2);
    // A delimiter that shares that CRLF starts before the content; qMax() then makes the content
    // empty instead of negative in length.
    const qint64 contentEnd = first >= 0 ? qMax(contentStart, first) : length;

    auto codec = MimeCoderRegistry::createTransferCodec(getTransferEncoding());
    codec->setInput(data + contentStart, contentEnd - contentStart, false);
    m_content = codec->output();

    if (first < 0)
        return length;
    qint64 d = first;
    for (;;) {
        const qint64 after = d + delimiter.size();
        // Two hyphens behind the boundary mark the closing delimiter. What follows its line end is
        // not read.
        if (after + 1 < length && data[after] == '-' && data[after + 1] == '-') {
            qint64 e = after + 2;
            if (e + 1 < length && data[e] == '\r' && data[e + 1] == '\n')
                e += 2;
            return e;
        }
        const char* lf = static_cast<const char*>(memchr(data + after, '\n', size_t(qMax<qint64>(0, length - after))));
        if (!lf)
            return length;
        const qint64 childStart = lf - data + 1;
        // Again two bytes back, so an empty part is found. In "\r\n--b\r\n--b--" the child starts
        // at 7, the next delimiter at 5, and qMax() gives it length 0.
        const qint64 next = findBytes(data, length, delimiter, childStart - 2);
        const qint64 childEnd = next >= 0 ? qMax(childStart, next) : length;

        // The child object is created according to its main type, which only its header tells. The
        // header is therefore read once here and again by the child.
        CMimeHeader probe;
        probe.parseFrom(data + childStart, childEnd - childStart);
        CMimeBody* child = MimeCoderRegistry::createBodyPart(probe.getMainType()).release();
        m_children.append(child);
        const qint64 r = child->parseFrom(data + childStart, childEnd - childStart);
        // A malformed child ends the whole parse with its result. It is removed, while children
        // parsed before it stay.
        if (r < 1 && childEnd > childStart) {
            m_children.removeLast();
            delete child;
            return r;
        }
        // Without a further delimiter the child ran to the end of the data, so an absent closing
        // delimiter is accepted.
        if (next < 0)
            return length;
        d = next;
    }
}

CMimeMessage::~CMimeMessage() = default;
