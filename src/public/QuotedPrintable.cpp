/*
 * Decodes quoted-printable in a single left-to-right pass. The byte overload does the work: it
 * copies everything up to the next '=' and there tries an escape, then a soft line break, and last
 * a literal '='. The text overload turns its characters into bytes first and passes them on with
 * no option set.
 */
#include "public/QuotedPrintable.h"

#include <cstring>

namespace {

int hexValue(char c, bool anyCase)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (anyCase && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

QByteArray QuotedPrintable::decode(const QByteArray& data, Options options, bool* decoded)
{
    const bool anyCase = options.testFlag(AnyCaseHex);
    const bool softBreaks = options.testFlag(SoftLineBreaks);
    bool any = false;
    const char* d = data.constData();
    const int n = data.size();
    // The input size is enough: an escape turns three bytes into one and nothing grows, so o needs
    // no bounds check. The final resize cuts the rest.
    QByteArray out(n, Qt::Uninitialized);
    char* o = out.data();
    int i = 0;
    while (i < n) {
        const char* eq = static_cast<const char*>(std::memchr(d + i, '=', size_t(n - i)));
        const int stop = eq ? int(eq - d) : n;
        std::memcpy(o, d + i, size_t(stop - i));
        o += stop - i;
        i = stop;
        if (i >= n)
            break;
        if (i + 2 < n) {
            const int hi = hexValue(d[i + 1], anyCase);
            const int lo = hexValue(d[i + 2], anyCase);
            // "=3D" gives 3 and 13, so (3 << 4) | 13 = 61, which is '='. Being already behind i,
            // that '=' cannot start another escape.
            if (hi >= 0 && lo >= 0) {
                *o++ = char((hi << 4) | lo);
                i += 3;
                any = true;
                continue;
            }
        }
        if (softBreaks) {
            // Soft line break, possibly with blanks the transport left before it.
            int j = i + 1;
            while (j < n && isBlank(d[j]))
                ++j;
            // CR LF is tested before the single characters; otherwise the LF would remain as a
            // line end.
            if (j < n && d[j] == '\r' && j + 1 < n && d[j + 1] == '\n') {
                i = j + 2;
                continue;
            }
            if (j < n && (d[j] == '\n' || d[j] == '\r')) {
                i = j + 1;
                continue;
            }
            if (j >= n)
                break;
        }
        *o++ = '=';  // a stray '=' stays
        ++i;
    }
    out.resize(int(o - out.data()));
    if (decoded)
        *decoded = any;
    return out;
}

QByteArray QuotedPrintable::decode(const QString& text, bool* decoded)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x100) {
            bytes.append(char(c.unicode()));
            continue;
        }
        // Outside Latin-1 (and a surrogate pair read whole).
        int len = 1;
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            len = 2;
        bytes.append(text.mid(i, len).toUtf8());
        // The loop adds the other one, so a surrogate pair advances i by two.
        i += len - 1;
    }
    return decode(bytes, NoOption, decoded);
}

#include "moc_QuotedPrintable.cpp"
