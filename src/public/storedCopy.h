#pragma once
// The stored copy of a received mail (below "eml/"): the raw text as the
// server sent it, but with LF line ends, so that the reading and search
// code meets one line end whichever receiver or job fetched the mail.

#include <QByteArray>
#include <QString>

// Every CR LF becomes LF; a lone CR stays as it is (it is mail text, not a
// line end); one LF is added at the end.
QByteArray withLfLineEnds(const QByteArray& raw);

// Writes withLfLineEnds(raw) to path, making its folder when needed. On
// failure nothing half-written is left behind and `error` (when given)
// says why, naming the file: "the raw copy of a mail cannot be written: …".
bool writeStoredCopy(const QString& path, const QByteArray& raw, QString* error = nullptr);
