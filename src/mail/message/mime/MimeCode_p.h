/*
 * Holds the hex and base64 character helpers and the quoted-printable length estimate that the
 * codecs have in common.
 */
#pragma once
// Small pieces shared by the codec files (MimeCode*.cpp); not for other users.

#include "mail/message/mime/MimeCode.h"

namespace mimecode_internal {

using namespace mimechar;

inline constexpr char hexDigits[] = "0123456789ABCDEF";

inline bool isHex(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

inline int hexValue(unsigned char c)
{
    // Anything but a hex digit gives 0, so callers test with isHex() first.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

inline bool isBase64Char(unsigned char c)
{
    return isAlnum(c) || c == '+' || c == '/';
}

inline qint64 qpLengthBound(const unsigned char* p, qint64 n)
{
    // Counts three for each byte that is no letter or digit: a=b gives 5.
    qint64 t = n;
    for (qint64 i = 0; i < n; ++i)
        if (!isAlnum(p[i]))
            t += 2;
    return t + (t / 74) * 6;
}

} // namespace mimecode_internal
