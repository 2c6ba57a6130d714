/*
 * Cuts recipient texts into parts and compares them by the bare address in each part.
 * bareAddresses() joins split() and bareOf(), and the set, presence and duplicate functions build
 * on it, so they share one notion of equality. Nothing is kept between calls.
 */
#include "mail/compose/recipientAddress.h"

#include "public/getUserAccountInfo.h"

#include <QSet>

namespace recipientAddress {

// Walks the text once, tracking quotes and bracket depth. With ";" as separator, "a<b;c>;d" gives
// "a<b;c>" and "d". An unclosed quote or bracket keeps the rest in one part.
QStringList split(const QString& text, const QString& separators)
{
    QStringList out;
    QString part;
    bool quoted = false;
    int angle = 0;
    auto flush = [&]() {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
        part.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes a backslash takes the next character along, so an escaped quote does not
        // end the quoted name.
        if (c == QLatin1Char('\\') && quoted && i + 1 < text.size()) {
            part += c;
            part += text.at(++i);
            continue;
        }
        if (c == QLatin1Char('"') && angle == 0)
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char('<'))
            ++angle;
        else if (!quoted && c == QLatin1Char('>') && angle > 0)
            --angle;
        else if (!quoted && angle == 0 && separators.contains(c)) {
            flush();
            continue;
        }
        part += c;
    }
    flush();
    return out;
}

namespace {

QString bareOf(const QString& part)
{
    const int lt = part.lastIndexOf(QLatin1Char('<'));
    if (lt < 0)
        return part.trimmed();
    const int gt = part.indexOf(QLatin1Char('>'), lt);
    // Without a closing bracket the length is -1, which takes everything after "<".
    return part.mid(lt + 1, gt < 0 ? -1 : gt - lt - 1).trimmed();
}

// The last two are the full-width comma and semicolon of East Asian keyboards.
const QString listSeparators = QStringLiteral(";,\uFF0C\uFF1B");

} // namespace

QStringList bareAddresses(const QString& text)
{
    QStringList out;
    for (const QString& part : split(text, listSeparators)) {
        const QString bare = bareOf(part).toLower();
        if (!bare.isEmpty() && !out.contains(bare))
            out << bare;
    }
    return out;
}

bool isAddressList(const QString& text)
{
    const QStringList parts = split(text, listSeparators);
    if (parts.isEmpty())
        return false;
    for (const QString& part : parts) {
        if (!getUserAccountInfo::isMailAddress(bareOf(part)))
            return false;
    }
    return true;
}

QSet<QString> bareAddressSet(const QStringList& texts)
{
    QSet<QString> known;
    for (const QString& t : texts) {
        for (const QString& bare : bareAddresses(t))
            known.insert(bare);
    }
    return known;
}

bool isPresent(const QSet<QString>& present, const QString& text)
{
    for (const QString& bare : bareAddresses(text)) {
        if (!present.contains(bare))
            return false;
    }
    return true;
}

// Builds the set anew on each call; a loop over many texts should build it once and use the other
// overload.
bool isPresent(const QStringList& present, const QString& text)
{
    return isPresent(bareAddressSet(present), text);
}

QStringList removeDuplicateAddresses(const QStringList& entries, const QStringList& excluded)
{
    QStringList kept;
    QSet<QString> seen = bareAddressSet(excluded);
    for (const QString& entry : entries) {
        // An entry with several addresses stays whole if even one is new: after "a@x", the entry
        // "a@x;b@x" is kept, and a later "b@x" is dropped. A text such as "<>" has no address,
        // counts as present and is dropped.
        if (entry.trimmed().isEmpty() || isPresent(seen, entry))
            continue;
        kept << entry.trimmed();
        for (const QString& bare : bareAddresses(entry))
            seen.insert(bare);
    }
    return kept;
}

} // namespace recipientAddress
