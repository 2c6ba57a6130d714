#include "public/QuotedPrintable.h"

namespace {
int upperHexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
} // namespace

QByteArray QuotedPrintable::decode(const QString& text, bool* decoded)
{
    bool any = false;
    QByteArray out;
    out.reserve(text.size());
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('=') && i + 2 < n) {
            const int hi = upperHexValue(text.at(i + 1));
            const int lo = upperHexValue(text.at(i + 2));
            if (hi >= 0 && lo >= 0) {
                out.append(char((hi << 4) | lo));
                i += 2;
                any = true;
                continue;
            }
        }
        if (c.unicode() < 0x100) {
            out.append(char(c.unicode()));
        } else {
            // Outside Latin-1 (and a surrogate pair read whole).
            int len = 1;
            if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
                len = 2;
            out.append(text.mid(i, len).toUtf8());
            i += len - 1;
        }
    }
    if (decoded)
        *decoded = any;
    return out;
}
