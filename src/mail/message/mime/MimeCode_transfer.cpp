// The transfer codecs: 7bit (folding), quoted-printable, base64.

#include "mail/message/mime/MimeCode_p.h"

#include <openssl/evp.h>

#include <climits>
#include <cstring>

using namespace mimecode_internal;

// ---------------------------------------------------------------- 7bit

qint64 CMimeCode7bit::encodedLength() const
{
    // Allows four bytes for each started line of 76, where encode() inserts two at a fold.
    return m_length + (m_length / 76 + 1) * 4;
}

qint64 CMimeCode7bit::encode(char* out, qint64 size)
{
    if (!headerFolding())
        return CMimeCodeBase::encode(out, size);
    const unsigned char* p = in();
    qint64 pos = 0;
    qint64 col = 0;
    qint64 bp = -1;
    m_complete = true;
    for (qint64 i = 0; i < m_length; ++i) {
        const unsigned char c = p[i];
        // Two bytes are for the line end and one for c. If they do not fit, the line stays long
        // and the loop goes on until the buffer is full.
        if (col >= 76 && bp >= 0 && pos + 3 <= size) {
            // The line end goes in front of the last blank, which then opens the next line and
            // marks it as a continuation. With bp at 70 and pos at 76, six bytes move, col becomes
            // 6 and pos 78.
            memmove(out + bp + 2, out + bp, size_t(pos - bp));
            out[bp] = '\r';
            out[bp + 1] = '\n';
            col = pos - bp;
            pos += 2;
            bp = -1;
        }
        if (pos >= size) {
            m_complete = false;
            break;
        }
        out[pos] = char(c);
        if (c == '\r' || c == '\n') {
            col = 0;
            bp = -1;
        } else {
            // Folding at a blank in the first column would leave an empty line, which ends a
            // header.
            if (isWhite(c) && col >= 1)
                bp = pos;
            ++col;
        }
        ++pos;
    }
    return pos;
}

// ---------------------------------------------------------------- quoted-printable

qint64 CMimeCodeQP::encodedLength() const
{
    return qpLengthBound(in(), m_length);
}

// Copies line ends as they are and breaks long lines with a soft break, a = before the line end,
// preferably behind a blank. If the next unit does not fit, it returns early with m_complete false
// and no escape cut in two.
qint64 CMimeCodeQP::encode(char* out, qint64 size)
{
    const unsigned char* p = in();
    const qint64 n = m_length;
    qint64 pos = 0;
    qint64 col = 0;
    qint64 bp = -1;
    m_complete = false;

    // A line end is CR LF or a bare LF (the wire form turns LF into CR LF,
    // so white space before it would otherwise be trailing white space).
    auto lineEndsAt = [&](qint64 j) {
        return j >= n || p[j] == '\n' || (p[j] == '\r' && (j + 1 >= n || p[j + 1] == '\n'));
    };

    for (qint64 i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (c == '\r' || c == '\n') {
            if (pos >= size)
                return pos;
            out[pos++] = char(c);
            col = 0;
            bp = -1;
            continue;
        }
        // A blank is escaped only where it would end a line, since trailing blanks can get lost on
        // the way. A dot alone on its line becomes =2E, because such a line ends the data in SMTP.
        bool escape;
        const bool blank = c == ' ' || c == '\t';
        if (blank)
            escape = i + 1 >= n || p[i + 1] == '\r' || p[i + 1] == '\n';
        else if (c == '.')
            escape = (i == 0 || p[i - 1] == '\n') && lineEndsAt(i + 1);
        else
            escape = !(c >= 33 && c <= 126 && c != '=');
        const qint64 width = escape ? 3 : 1;

        // A line holds at most 75 characters and the = of the soft break. Two rounds can be
        // needed: with a blank at position 1 and 75 characters written, 73 move to the new line,
        // and an escape of three would reach 76 again, so a second break follows directly.
        while (col + width >= 76) {
            if (bp >= 0) {
                if (pos + 3 + width > size)
                    return pos;
                // The break goes behind the blank, so the blank stays on the old line, covered by
                // the =.
                const qint64 at = bp + 1;
                memmove(out + at + 3, out + at, size_t(pos - at));
                out[at] = '=';
                out[at + 1] = '\r';
                out[at + 2] = '\n';
                col = pos - at;
                pos += 3;
            } else {
                if (pos + 3 + width > size)
                    return pos;
                out[pos++] = '=';
                out[pos++] = '\r';
                out[pos++] = '\n';
                col = 0;
            }
            bp = -1;
        }
        if (pos + width > size)
            return pos;
        // An escaped blank is noted too, but a line end or the end of the input follows it, so no
        // break is put inside its =20.
        if (blank && col >= 1)
            bp = pos;
        if (escape) {
            out[pos++] = '=';
            out[pos++] = hexDigits[c >> 4];
            out[pos++] = hexDigits[c & 15];
        } else {
            out[pos++] = char(c);
        }
        col += width;
    }
    m_complete = true;
    return pos;
}

qint64 CMimeCodeQP::decode(char* out, qint64 size)
{
    const unsigned char* p = in();
    const qint64 n = m_length;
    qint64 pos = 0;
    qint64 i = 0;
    m_complete = false;
    while (i < n) {
        unsigned char c = p[i];
        if (c == '=') {
            // Soft breaks, with CR LF or a bare LF, vanish from the text.
            if (i + 2 < n && p[i + 1] == '\r' && p[i + 2] == '\n') {
                i += 3;
                continue;
            }
            if (i + 1 < n && p[i + 1] == '\n') {
                i += 2;
                continue;
            }
            if (i + 2 < n && isHex(p[i + 1]) && isHex(p[i + 2])) {
                c = (unsigned char)((hexValue(p[i + 1]) << 4) | hexValue(p[i + 2]));
                i += 3;
            } else if (i + 1 < n) {
                // No valid escape: the = is dropped and the next byte kept, so =zz gives zz. A
                // lone = at the end of the input is dropped as well.
                c = p[i + 1];
                i += 2;
            } else {
                ++i;
                continue;
            }
        } else {
            ++i;
        }
        if (pos >= size)
            return pos;
        out[pos++] = char(c);
    }
    m_complete = true;
    return pos;
}

// ---------------------------------------------------------------- base64

qint64 CMimeCodeBase64::encodedLength() const
{
    // A full line of 57 bytes gives 76 characters, and 76 / 76 + 1 allows for two line ends: 80 in
    // all, where 78 are written.
    const qint64 b = (m_length + 2) / 3 * 4;
    return m_lineBreaks ? b + (b / 76 + 1) * 2 : b;
}

qint64 CMimeCodeBase64::decodedLength() const
{
    return m_length * 3 / 4 + 2;
}

qint64 CMimeCodeBase64::encode(char* out, qint64 size)
{
    // 57 input bytes make one line of 76 characters.
    const qint64 chunk = m_lineBreaks ? 57 : 3 * 4096;
    const qint64 eol = m_lineBreaks ? 2 : 0;
    const unsigned char* p = in();
    // Room for the largest chunk, 16384 characters, and the terminating zero.
    unsigned char spare[3 * 4096 / 3 * 4 + 4];
    qint64 pos = 0;
    m_complete = false;
    for (qint64 i = 0; i < m_length; i += chunk) {
        const int len = int(qMin(chunk, m_length - i));
        const qint64 enc = (len + 2) / 3 * 4;
        if (pos + enc + eol <= size && pos + enc + 1 <= size) {
            // EVP_EncodeBlock adds a terminating zero; the line end overwrites it.
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out + pos), p + i, len);
            // The zero is not counted, so the next write starts on top of it.
            pos += enc;
        } else if (pos + enc + eol <= size) {
            // Without line breaks the last chunk can fill the buffer exactly. The zero would then
            // land behind its end, so the chunk takes the way through spare.
            EVP_EncodeBlock(spare, p + i, len);
            memcpy(out + pos, spare, size_t(enc));
            pos += enc;
        } else {
            EVP_EncodeBlock(spare, p + i, len);
            // Writes as much of the chunk as fits. With a size of 77, a full line puts out its 76
            // characters without the line end, and m_complete stays false.
            const qint64 fit = qMax<qint64>(0, qMin(enc, size - pos));
            memcpy(out + pos, spare, size_t(fit));
            return pos + fit;
        }
        if (eol) {
            out[pos++] = '\r';
            out[pos++] = '\n';
        }
    }
    m_complete = true;
    return pos;
}

qint64 CMimeCodeBase64::decode(char* out, qint64 size)
{
    // Line ends and stray blanks are skipped; padding or any other byte ends the data.
    QByteArray clean;
    clean.reserve(int(qMin<qint64>(m_length, INT_MAX - 64)));
    const unsigned char* p = in();
    for (qint64 i = 0; i < m_length; ++i) {
        const unsigned char c = p[i];
        if (isBase64Char(c))
            clean.append(char(c));
        else if (c != '\r' && c != '\n' && c != ' ' && c != '\t')
            break;
    }
    // The padding was left out of clean; fromBase64() does not need it.
    const QByteArray bytes = QByteArray::fromBase64(clean);
    const qint64 n = qMin<qint64>(bytes.size(), size);
    memcpy(out, bytes.constData(), size_t(n));
    m_complete = n == bytes.size();
    return n;
}
