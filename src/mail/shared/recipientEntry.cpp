/*
 * Builds one recipient entry, quoting the nickname only when it holds a character that has a
 * meaning in the list.
 */
#include "mail/shared/recipientEntry.h"

#include <QLatin1Char>
#include <QLatin1String>

namespace recipientEntry {

QString entryFor(const QString& nickname, const QString& address)
{
    QString name = nickname.trimmed();
    if (name.contains(QLatin1Char(',')) || name.contains(QLatin1Char(';')) || name.contains(QLatin1Char('"')) ||
        name.contains(QLatin1Char('<')) || name.contains(QLatin1Char('>'))) {
        // Backslashes are doubled first; afterwards, those added before quotes would be doubled
        // too. The name a"b becomes "a\"b".
        name.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        name.replace(QLatin1Char('"'), QLatin1String("\\\""));
        name = QLatin1Char('"') + name + QLatin1Char('"');
    }
    return name + QLatin1Char('<') + address.trimmed() + QLatin1Char('>');
}

} // namespace recipientEntry
