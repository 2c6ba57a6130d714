// The raw text made safe for the MIME library before it reads it.
#include "mail/message/MimeParse.h"
#include "mail/message/MimeParse_p.h"

#include <QByteArray>
#include <QDebug>

#include <cstring>

using namespace MimeParsePrivate;

namespace {

constexpr int kMaxNestingTypes = 2 * kMaxMultiparts;

// Where a Content-Type value that makes the library descend (multipart or an
// attached message) starts, for a ':' at `colon`; -1 otherwise. The field
// may stand anywhere, since the library starts a part header wherever it
// finds a delimiter.
int nestingTypeAt(const char* d, int n, int colon, int& length)
{
    int k = colon;
    while (k > 0 && isBlank(d[k - 1]))
        --k;
    if (k < 12 || !ciStartsWith(d + k - 12, d + k, "content-type"))
        return -1;
    int v = colon + 1;
    while (v < n && (isBlank(d[v]) || d[v] == '\r' || d[v] == '\n'))
        ++v;
    if (ciStartsWith(d + v, d + n, "multipart/")) {
        length = 10;
        while (v + length < n && d[v + length] != ';' && d[v + length] != '(' && !isBlank(d[v + length])
               && d[v + length] != '\r' && d[v + length] != '\n')
            ++length;
        return v;
    }
    if (ciStartsWith(d + v, d + n, "message/rfc822")) {
        length = 14;
        return v;
    }
    return -1;
}

} // namespace

// The last guard against deep recursion in the library: whatever the line
// ends and delimiters, it cannot nest deeper than the text has such fields.
// Beyond a generous number, those left become opaque parts.
QByteArray MimeParse::boundNestedEntities(const QByteArray& text)
{
    const char* d = text.constData();
    const int n = text.size();
    int count = 0;
    int length = 0;
    for (const char* c = static_cast<const char*>(std::memchr(d, ':', size_t(n))); c;
         c = static_cast<const char*>(std::memchr(c + 1, ':', size_t(n - (c + 1 - d))))) {
        if (nestingTypeAt(d, n, int(c - d), length) >= 0)
            ++count;
    }
    if (count <= kMaxNestingTypes)
        return text;
    qWarning() << "mime parse: nesting bounded," << count << "nested content types";
    QByteArray out;
    out.reserve(n + 64);
    int copied = 0;
    count = 0;
    for (const char* c = static_cast<const char*>(std::memchr(d, ':', size_t(n))); c;
         c = static_cast<const char*>(std::memchr(c + 1, ':', size_t(n - (c + 1 - d))))) {
        const int v = nestingTypeAt(d, n, int(c - d), length);
        if (v < 0 || ++count <= kMaxNestingTypes)
            continue;
        out.append(d + copied, v - copied);
        out.append(length == 14 && ciStartsWith(d + v, d + n, "message/rfc822") ? kOpaqueMessageType
                                                                                 : kOpaqueMultipartType);
        copied = v + length;
    }
    out.append(d + copied, n - copied);
    return out;
}

QByteArray MimeParse::normalizeRawMail(const QByteArray& raw)
{
    const char* d = raw.constData();
    const int n = raw.size();

    QByteArray out;
    bool copying = false;
    int copied = 0;  // raw[0, copied) is accounted for in out
    auto emitUpTo = [&](int pos) {
        if (!copying) {
            out.reserve(n + 64);
            copying = true;
        }
        out.append(d + copied, pos - copied);
        copied = pos;
    };
    auto replaceRange = [&](int from, int to, const char* with) {
        emitUpTo(from);
        out.append(with);
        copied = to;
    };

    QVector<QByteArray> boundaries;  // "--" + boundary of every multipart seen
    int multiparts = 0;
    bool inHeader = true;
    int fieldLength = 0;
    bool inContentType = false;
    bool contentTypeValueSeen = false;
    bool contentTypeMultipart = false;
    int contentTypeStart = 0;
    int multipartTokenStart = 0, multipartTokenEnd = 0;
    QByteArray contentTypeValue;

    // `at`: where the field ends (the start of the line after it).
    auto endField = [&](int at) {
        if (inContentType && contentTypeMultipart) {
            const MimeHeaderValue value = MimeHeaderValue::parse(contentTypeValue);
            const QString boundary = value.param(QStringLiteral("boundary"));
            if (boundary.isEmpty() && copied <= multipartTokenStart) {
                emitUpTo(multipartTokenStart);
                out.append(kBoundlessMultipartType);
                copied = multipartTokenEnd;
            }
            if (!boundary.isEmpty()) {
                const QByteArray b = "--" + boundary.toUtf8();
                if (!boundaries.contains(b))
                    boundaries.append(b);
                // The library reads only a plain boundary parameter: an RFC
                // 2231 one is handed to it decoded.
                if (contentTypeValue.toLower().contains("boundary*") && copied <= contentTypeStart
                    && !boundary.contains(QLatin1Char('"')) && !boundary.contains(QLatin1Char('\\'))
                    && !boundary.contains(QLatin1Char('\r')) && !boundary.contains(QLatin1Char('\n'))) {
                    QByteArray field = "Content-Type: " + value.token.toUtf8() + "; boundary=\"" + b.mid(2) + '"';
                    for (const auto& p : value.params) {
                        if (p.first != QLatin1String("boundary") && !p.second.contains(QLatin1Char('"'))
                            && !p.second.contains(QLatin1Char('\r')) && !p.second.contains(QLatin1Char('\n')))
                            field += "; " + p.first.toUtf8() + "=\"" + p.second.toUtf8() + '"';
                    }
                    if (at >= 2 && d[at - 2] == '\r' && d[at - 1] == '\n')
                        field += "\r\n";
                    else
                        field += at >= 1 ? d[at - 1] : '\n';
                    emitUpTo(contentTypeStart);
                    out.append(field);
                    copied = at;
                }
            }
        }
        inContentType = contentTypeValueSeen = contentTypeMultipart = false;
        contentTypeValue.clear();
        fieldLength = 0;
    };
    auto isDelimiter = [&](int from, int lineEnd) {
        if (lineEnd - from < 2 || d[from] != '-' || d[from + 1] != '-')
            return false;
        for (const QByteArray& b : boundaries)
            if (lineEnd - from >= b.size() && std::memcmp(d + from, b.constData(), size_t(b.size())) == 0)
                return true;
        return false;
    };
    auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
    bool headerHasField = false;
    // Looks at the first value bytes of a Content-Type field (on its first
    // line or a continuation line).
    auto inspectValue = [&](int from, int lineEnd) {
        while (from < lineEnd && isBlank(d[from]))
            ++from;
        if (from >= lineEnd)
            return;
        contentTypeValueSeen = true;
        auto tokenEnds = [&](int at) {
            return at >= lineEnd || d[at] == ';' || d[at] == '(' || isBlank(d[at]) || d[at] == '\r';
        };
        if (ciStartsWith(d + from, d + lineEnd, "message/rfc822") && tokenEnds(from + 14)) {
            replaceRange(from, from + 14, kOpaqueMessageType);
        } else if (ciStartsWith(d + from, d + lineEnd, "multipart/")) {
            if (++multiparts > kMaxMultiparts) {
                int end = from + 10;
                while (end < lineEnd && !tokenEnds(end))
                    ++end;
                replaceRange(from, end, kOpaqueMultipartType);
            } else {
                contentTypeMultipart = true;
                multipartTokenStart = from;
                multipartTokenEnd = from + 10;
                while (multipartTokenEnd < lineEnd && !tokenEnds(multipartTokenEnd))
                    ++multipartTokenEnd;
            }
        }
    };

    int pos = 0;
    while (pos < n) {
        if (!inHeader) {
            // Body: a part header follows wherever the library finds a
            // delimiter. It searches for the boundary anywhere, not only at
            // the start of a line, and takes CR, LF and CR LF as line ends.
            if (boundaries.isEmpty())
                break;
            const char* dash = static_cast<const char*>(std::memchr(d + pos, '-', size_t(n - pos)));
            if (!dash)
                break;
            const int at = int(dash - d);
            // The longest boundary that matches ("--b1" is a prefix of "--b10").
            const QByteArray* hit = nullptr;
            if (at + 1 < n && d[at + 1] == '-') {
                for (const QByteArray& b : boundaries) {
                    if (n - at >= b.size() && (!hit || b.size() > hit->size())
                        && std::memcmp(d + at, b.constData(), size_t(b.size())) == 0)
                        hit = &b;
                }
            }
            if (!hit) {
                pos = at + 1;
                continue;
            }
            int after = at + hit->size();
            if (after + 1 < n && d[after] == '-' && d[after + 1] == '-') {
                pos = after + 2;  // a closing delimiter: the epilogue is body again
                continue;
            }
            if (after < n - 1 && isLineEnd(d[after])) {
                const char first = d[after++];
                if (isLineEnd(d[after]) && d[after] != first)
                    ++after;
            }
            inHeader = true;
            headerHasField = false;
            pos = after;
            continue;
        }

        // Header: a line ends at LF, CR LF or a lone CR (as the library reads it).
        int lineEnd = pos;
        while (lineEnd < n && d[lineEnd] != '\n' && d[lineEnd] != '\r')
            ++lineEnd;
        int next = lineEnd;
        if (next < n) {
            if (d[next] == '\r' && next + 1 < n && d[next + 1] == '\n')
                next += 2;
            else
                ++next;
        }
        const int len = lineEnd - pos;
        if (len == 0) {
            endField(pos);
            inHeader = false;
            pos = next;
            continue;
        }
        if (isDelimiter(pos, lineEnd)) {
            // A delimiter where a header was due (an empty part): the library
            // would read it as a header line and the rest as body. An empty
            // line ends the header first.
            endField(pos);
            emitUpTo(pos);
            out.append("\r\n");
            pos = next;
            continue;
        }
        const bool continuation = isBlank(d[pos]);
        if (!continuation) {
            // A line that is no header field ends the header for the library
            // (and begins the body); one starting with ':' is skipped.
            int q = pos;
            while (q < lineEnd && static_cast<unsigned char>(d[q]) > 32 && static_cast<unsigned char>(d[q]) < 127
                   && d[q] != ':')
                ++q;
            while (q < lineEnd && isBlank(d[q]))
                ++q;
            if (q >= lineEnd || d[q] != ':') {
                endField(pos);
                inHeader = false;
                continue;
            }
            headerHasField = true;
            endField(pos);
            if (ciStartsWith(d + pos, d + lineEnd, "content-type")) {
                int q = pos + 12;
                while (q < lineEnd && isBlank(d[q]))
                    ++q;
                if (q < lineEnd && d[q] == ':') {
                    inContentType = true;
                    contentTypeStart = pos;
                    inspectValue(q + 1, lineEnd);
                    contentTypeValue = QByteArray(d + q + 1, qMin(lineEnd - q - 1, kMaxHeaderField));
                }
            }
        } else if (!headerHasField) {
            // A header starting with a blank line is body to the library.
            endField(pos);
            inHeader = false;
            continue;
        } else if (inContentType) {
            if (!contentTypeValueSeen)
                inspectValue(pos, lineEnd);
            if (contentTypeValue.size() < kMaxHeaderField)
                contentTypeValue += ' ' + QByteArray(d + pos, qMin(len, kMaxHeaderField));
        }

        fieldLength += len;
        if (continuation && fieldLength > kMaxHeaderField) {
            // Drop further continuation lines of an over-long field.
            emitUpTo(pos);
            copied = next;
        } else if (len > kMaxHeaderLine) {
            emitUpTo(pos + kMaxHeaderLine);
            copied = lineEnd;
        }
        pos = next;
    }
    if (!copying)
        return boundNestedEntities(raw);
    emitUpTo(n);
    return boundNestedEntities(out);
}
