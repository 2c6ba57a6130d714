#pragma once
// contact/: contacts; for now the pinyin by which they sort. May use
// public/ and what is below it, never mail/, thread/ or the GUI (public/
// still uses this header, the wrong way).
//
// Chinese text to toneless pinyin, the key by which contacts sort and group.

#include <QString>

class PinyinConverter
{
public:
    PinyinConverter() = default;

    // Every first-level GB2312 character becomes its syllable in small
    // letters, without separators; ASCII passes unchanged; other two-byte
    // characters below the first level are dropped, those above it read as
    // the last syllable. Works on GBK bytes whatever the locale, so keys
    // match the ones already stored. Stateless; any thread.
    QString getPinyin(const QString& text) const;
};
