#pragma once
// One recipient as the compose window's fields take it: "nickname<address>".
// The compose window's contact picker and the contacts page's Write both
// build their entries here, so a name with a separator in it reaches the
// fields the same way from either.

#include <QString>

namespace recipientEntry {

// A nickname holding a separator or a quote goes in double quotes (with
// backslash escapes), so a list of entries splits back into them; an empty
// nickname gives "<address>".
QString entryFor(const QString& nickname, const QString& address);

} // namespace recipientEntry
