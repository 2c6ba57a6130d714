#pragma once
// What the MimeParse_*.cpp files share: the limits against hostile mails,
// the renamed types that keep parts opaque, and two byte tests.

#include <cstddef>
#include <cstring>

namespace MimeParsePrivate {

// Limits that keep a hostile mail from exhausting the parser. The MIME
// library grows header buffers in small steps (quadratic in the length of
// one field) and descends into nested multiparts recursively.
constexpr int kMaxHeaderLine = 64 * 1024;
constexpr int kMaxHeaderField = 64 * 1024;
constexpr int kMaxMultiparts = 256;
constexpr int kMaxPartDepth = 100;

// Attached messages are renamed to this type before the library sees them,
// so that it keeps their bytes as one opaque body instead of parsing them.
const char kOpaqueMessageType[] = "message/x-tavix-rfc822";
const char kOpaqueMultipartType[] = "application/x-tavix-multipart";
// A multipart without a boundary: the library would split it at every "--".
const char kBoundlessMultipartType[] = "application/x-tavix-boundless";

inline bool ciStartsWith(const char* p, const char* end, const char* lit)
{
    const size_t n = std::strlen(lit);
    if (size_t(end - p) < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = p[i];
        char l = lit[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (l >= 'A' && l <= 'Z')
            l = char(l - 'A' + 'a');
        if (c != l)
            return false;
    }
    return true;
}

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace MimeParsePrivate
