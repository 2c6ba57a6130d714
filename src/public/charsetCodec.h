#pragma once
// Text codecs by charset name, for mail text and for the places where the
// old platform's 8-bit encoding meant Chinese GBK.

#include <QString>

class QTextCodec;

// The codec for a MIME charset name (case-insensitive, registry aliases,
// surrounding quotes and an RFC 2231 language suffix ignored); nullptr when
// the registry does not know it. GB2312 and its aliases give GB18030:
// senders routinely label GBK text as GB2312, and GB18030 reads both.
QTextCodec* codecForCharset(const QString& name);

// Explicit GBK, for bytes that must match what GBK systems produce
// (pinyin sort keys, outgoing GB2312-labelled words). Never nullptr.
QTextCodec* gbkCodec();
