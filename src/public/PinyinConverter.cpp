#include "public/PinyinConverter.h"

#include "public/charsetCodec.h"

#include <QTextCodec>

namespace {

struct PinyinRow
{
    int boundary;           // GB2312 code - 65536 of the syllable's first character
    const char* syllable;
};

const PinyinRow pinyinTable[] = {
#include "public/pinyinTable.inc"
};
constexpr int pinyinRows = int(sizeof(pinyinTable) / sizeof(pinyinTable[0]));
static_assert(pinyinRows == 396, "one row per syllable");

const char* syllableFor(int code)
{
    for (int row = pinyinRows - 1; row >= 0; --row) {
        if (pinyinTable[row].boundary <= code)
            return pinyinTable[row].syllable;
    }
    return nullptr;
}

} // namespace

QString PinyinConverter::getPinyin(const QString& text) const
{
    QTextCodec* codec = gbkCodec();
    QByteArray in = codec->fromUnicode(text);
    const int zero = in.indexOf('\0');
    if (zero >= 0)
        in.truncate(zero);
    const int n = in.size();
    in.append('\0');   // a lead byte at the end pairs with this

    QByteArray out;
    out.reserve(n * 6);
    int i = 0;
    while (i < n) {
        const uchar b = uchar(in.at(i));
        if (b < 0x80) {
            out.append(char(b));
            ++i;
            continue;
        }
        // Both bytes signed, as the stored keys were computed. For a trail
        // of 0x80 or above this is the GB code - 65536; a GBK trail below
        // 0x80 lands 256 higher, which only moves extension characters.
        const int code = (int(qint8(b)) + 1) * 256 + int(qint8(in.at(i + 1)));
        if (code > 0 && code < 160) {
            out.append(char(b));
            ++i;
            continue;
        }
        if (const char* syllable = syllableFor(code))
            out.append(syllable);
        i += 2;
    }
    return codec->toUnicode(out);
}
