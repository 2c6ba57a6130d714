/*
 * Turns loosely typed JSON values into text or a yes/no by switching on the type each value
 * actually has.
 */
#include "public/jsonText.h"

#include <QLocale>

#include <cmath>

QString jsonToText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers (ids, millisecond times) in full, never as 1.7e+12.
        if (std::floor(d) == d && std::fabs(d) < 9007199254740992.0)
            return QString::number(qint64(d));
        // Fractions and numbers from 2^53 up end here; below that bound the cast to qint64 is
        // exact, so 1700000000000 prints all its 13 digits.
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return QString();
    }
}

bool jsonIsTrue(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double:
        return v.toDouble() != 0.0;
    case QJsonValue::String: {
        const QString s = v.toString();
        // "FALSE" counts as false as well, since case is ignored.
        return !s.isEmpty() && s != QLatin1String("0") && s.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    }
    default:
        return false;
    }
}
