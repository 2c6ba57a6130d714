#pragma once
// The one way any text goes into a script that the program runs on one of
// its web pages: as a complete double-quoted string literal.

#include <QString>
#include <QStringList>

// The text as a JavaScript string literal, quotes included: backslash,
// both quote characters, CR, LF and every other control character, U+2028,
// U+2029 and "</" are escaped, so the literal cannot end early, break its
// line or close a script element.
QString scriptStringLiteral(const QString& text);

// name(literal, literal, ...) with every argument made a literal.
QString scriptCall(const QString& function, const QStringList& arguments = {});
