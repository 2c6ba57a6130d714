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

// Bytes in a named charset as the utility object reads them: with the codec
// of codecForCharset, or, when the registry knows none, as UTF-8 up to the
// first zero byte.
QString textInCharset(const QByteArray& bytes, const QString& charset);

// Received mail text in a named charset: GB2312 and GBK are read as
// GB18030, an unknown or UTF-8 label with bytes that are not UTF-8 falls
// back to GB18030. NUL characters are dropped.
QString receivedTextInCharset(const QByteArray& bytes, const QString& charset);

// UTF-8 unless the bytes are plainly not UTF-8 (more broken than good
// multi-byte sequences): then the deployment's 8-bit code page, GB18030.
QString utf8OrGb18030(const char* data, int size);
