#pragma once
// What kind of account an address is, and how often it is received. One
// place for every caller (account set-up and removal, receiving, folder
// jobs), so the rules cannot drift apart.
//
// The rule: an address that ends with "@" and the installation's Gmail mail
// domain, in any letter case, is a Gmail account ("x@notgmail.com" is not);
// otherwise the stored "mailtype" decides: a value starting with "POP" in
// any case is POP3, any other non-empty value (also "imap") is IMAP, an
// empty one is unknown.

#include <QString>
#include <QVariant>

namespace accountKind {

enum class Kind { Unknown, Pop3, Imap, Gmail };

// The installation's Gmail mail domain (InstallSettings::gmailDomain).
QString gmailDomain();

bool isGmail(const QString& account);
// The rule above for a given stored type.
Kind kindOf(const QString& account, const QString& mailType);
// Reads "mailtype" from the account's settings row.
Kind kindOf(const QString& account);

// Settings refuse intervals below this many minutes.
constexpr int minimumIntervalMinutes = 5;
constexpr int defaultIntervalMinutes = 15;
// The stored "interval" in minutes: a value that is not a whole number, or
// is below the settings minimum, gives the default.
int receiveIntervalMinutes(const QVariant& stored);
// The account's stored interval by the rule above, in milliseconds.
int receiveIntervalMs(const QString& account);

// The folder-tree picture of an account: ":/Skin/icon/<domain>.ico" when the
// skin has one for the address's domain, else the generic account picture.
QString accountIconPath(const QString& account);
extern const QString genericAccountIcon;

} // namespace accountKind
