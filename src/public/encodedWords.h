#pragma once
// The one decoder of RFC 2047 encoded words in received header text, for
// the parser and the utility object alike.

#include <QFlags>
#include <QString>

namespace EncodedWords {

enum Option {
    // Every word of the text is decoded; adjacent words of one charset are
    // joined before decoding (so a character split between them comes out
    // whole) and white space between two words goes. Bytes are read as
    // received text: UTF-8 unless plainly not (then GB18030), NULs dropped.
    NoOption = 0,
    // The text is one word, as the utility object's callers pass it: what
    // stands before "=?" and after the word is not part of the result, the
    // closing "?=" may be missing, and another encoding letter than B or Q
    // gives the encoded text.
    SingleWord = 0x1,
    // Bytes are read with the registry's codec of the charset, or, when it
    // knows none, as UTF-8 up to the first zero byte.
    RegistryCharsets = 0x2,
};
Q_DECLARE_FLAGS(Options, Option)

// Q words read "_" as a space and escapes in either case. Text without
// "=?" comes back as it is.
QString decode(const QString& text, Options options = NoOption);

} // namespace EncodedWords

Q_DECLARE_OPERATORS_FOR_FLAGS(EncodedWords::Options)
