#pragma once
// Digests and derived keys of the encrypted-mail format, the stored values
// and the file-server requests. Pure functions, safe from any thread.

#include <QByteArray>
#include <QString>

// The text as bytes of the local 8-bit encoding of the deployment (GBK,
// which equals ASCII for ASCII text).
QByteArray toLocal8BitBytes(const QString& text);

// 32 lowercase hex characters of MD5 over the local 8-bit bytes.
QString md5Hex(const QString& text);

// Characters 8 to 23 of md5Hex (digest bytes 4 to 11).
QString md5mid16(const QString& text);

// Base64 of HMAC-SHA1(key, message) with every '+' and '/' removed; the
// trailing '=' stays.
QByteArray hmacSha1Signature(const QByteArray& key, const QByteArray& message);

// `length` characters drawn uniformly from "0123456789BCDEGHIJKLMNOPQRSTUVWYZ"
// with the system's secure random source; empty for 0 or less.
QString randomFillerString(int length);

// The bare addresses of a ',' or ';' separated list, de-duplicated
// (case-sensitive), sorted by UTF-16 code units and joined without separator.
// Sender and recipients must derive the same key from the same fields.
QString participantKey(const QString& addressList);
