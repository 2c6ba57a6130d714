#pragma once
#include <QJsonValue>
#include <QString>

// A reply value as text: strings as they are, booleans as "true"/"false",
// whole numbers (ids, millisecond times) in full and never as 1.7e+12,
// anything else empty.
QString jsonToText(const QJsonValue& v);

// A reply boolean: the server sends literals, numbers or strings
// (true, 1, "1", "true"); anything else, "0" and "false" are false.
bool jsonIsTrue(const QJsonValue& v);
