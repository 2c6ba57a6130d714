#pragma once
// Recipient texts of the compose window: splitting a typed or picked list
// and comparing recipients by their bare addresses.
//
// A recipient text is a bare address, "name <address>" or, from a reply in
// the Sent box, several of them in one chip ("b@x;c@x"). Two recipients are
// the same when their bare addresses are equal ignoring case: "ana@x" and
// "nana@x" differ, "Ana <ANA@x>" and "ana@x" do not.
#include <QSet>
#include <QString>
#include <QStringList>

namespace recipientAddress {

// Splits at any of the separator characters that stand outside double
// quotes and angle brackets ("\"Doe, Jane\" <j@x>" stays one part). Parts
// are trimmed; empty ones are dropped.
QStringList split(const QString& text, const QString& separators);

// The bare addresses of a recipient text, lower-cased, in order, each once.
// A part with angle brackets gives what stands inside the last pair.
QStringList bareAddresses(const QString& text);

// True when every part of the text (split at ';' and ',' outside quotes and
// brackets) is a mail address, bare or in angle brackets; an empty text is
// not an address list.
bool isAddressList(const QString& text);

// True when every bare address of the text is among the bare addresses of
// the present recipients (a text without addresses counts as present).
bool isPresent(const QStringList& present, const QString& text);

// The bare addresses of all the texts, for repeated isPresent tests.
QSet<QString> bareAddressSet(const QStringList& texts);
bool isPresent(const QSet<QString>& present, const QString& text);

// Drops the entries whose bare addresses all appear in earlier entries or
// among the excluded addresses (the sender's own, for a reply to all).
QStringList removeDuplicateAddresses(const QStringList& entries, const QStringList& excluded = {});

} // namespace recipientAddress
