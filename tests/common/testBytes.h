#pragma once
// Bytes for test fixtures. Header-only; include as "common/testBytes.h".

#include <QByteArray>

// Pseudo-random binary content of the given size, the same on every run
// (xorshift32 from a fixed seed).
inline QByteArray attachmentBytes(int size)
{
    QByteArray b(size, '\0');
    quint32 x = 2463534242u;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x & 0xff);
    }
    return b;
}
