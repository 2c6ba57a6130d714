#pragma once
#include <QCoreApplication>
#include <QString>

// Translation identifiers come in pairs (snake_case and camelCase); either
// key may carry the text in the loaded files. The first that is known.
inline QString translatedPair(const char* context, const char* snake, const char* camel)
{
    const QString a = QCoreApplication::translate(context, snake);
    if (a != QLatin1String(snake))
        return a;
    const QString b = QCoreApplication::translate(context, camel);
    return b != QLatin1String(camel) ? b : a;
}
