#pragma once
// What the security-code dialogs share: the four settings-row columns, the
// code formats, the attempts counter, the resend countdown of a Send
// button, the masked binding account, and the four account-server requests
// with their outcome. No widget text lives here: each dialog words the
// outcomes in its own translation context.

#include <QByteArray>
#include <QPointer>
#include <QString>

class QLineEdit;

#include <QTimer>

namespace securityCode {

// Columns of the account's settings row.
extern const char* const bindingAccountColumn;   // "bindingaccount"
extern const char* const haveSetCodeColumn;      // "havesetseccode"
extern const char* const attemptsColumn;         // "securitytimes"
extern const char* const codeSentTimeColumn;     // "sendcodetime"

constexpr int securityCodeLength = 4;
constexpr int verificationCodeLength = 6;
constexpr int freshAttempts = 5;
constexpr int attemptsRestoreMs = 60000;
constexpr int resendSeconds = 60;

// Digits only, no input-method composition; password echo for security codes.
// maxLength 0 keeps the field's own maximum.
void applyCodeFormat(QLineEdit* edit, int maxLength, bool password);

// How a request ended.
enum class Outcome {
    Success,
    Refused,       // the server answered and said no
    Unreachable,   // no reply, or an HTTP status other than 200
    Unreadable,    // a reply that says neither yes nor no
};

// The general reply rule: a JSON object in which neither "isSuccess" nor
// "returnValue" is true. A body that is not a JSON object is Unreadable.
Outcome judgeReply(int status, const QByteArray& body);

// The security-code check opens locked mail, so only an explicit yes counts:
// "isSuccess" present and false (false, 0, "false" or "0") and "returnValue"
// not true. "isSuccess" true, or "returnValue" true beside it, is a refusal;
// anything else (an empty or unrelated object, an "isSuccess" of another
// kind) is Unreadable, so a changed reply neither opens a mail nor costs an
// attempt. The settings page uses the same helper.
Outcome judgeSecurityCodeValidation(int status, const QByteArray& body);

// The four requests. Each blocks in a local event loop until the reply, the
// time-out or the end of the program; they touch no object of the caller,
// which may be deleted meanwhile. No URL and no code is logged.
Outcome requestVerificationCode(const QString& bindingAccount);
// reset: "1" from the reset dialog, "0" when binding.
Outcome checkVerificationCode(bool reset, const QString& bindingAccount, const QString& code,
                              const QString& account);
Outcome setSecurityCode(const QString& account, const QString& code);
Outcome validateSecurityCode(const QString& account, const QString& code);

// The stored attempts counter; text that is not a number reads as 0.
int readAttempts(const QString& account);
void writeAttempts(const QString& account, int attempts);

// The state of one Send button that requests verification codes.
class ResendCountdown
{
public:
    enum class Initial { Blocked, Ready };
    // Blocked when the account's last request lies 0 to 60 seconds back:
    // the button then stays disabled while the dialog is open.
    static Initial initialState(const QString& account);

    // After a successful request: writes the request time (English day
    // name, so any language reads it back) and starts a 1000 ms timer owned
    // by `owner`, its timeout connected to the owner's `tickSlot`.
    void start(const QString& account, QObject* owner, const char* tickSlot);
    // One timer tick; true when the countdown is over (the timer is gone,
    // the button may be enabled again).
    bool tick();
    bool running() const { return countdownTimer != nullptr; }

    // "59" .. "1" and the surrounding words: "before" only in English.
    static QString text(qint64 seconds, const QString& before, const QString& after);

    qint64 secondsLeft = resendSeconds;
    QPointer<QTimer> countdownTimer;
};

// The binding account as the reset dialog shows it.
struct MaskedBinding
{
    enum Kind { None, Phone, Mail };
    Kind kind = None;
    QString shown;
};
MaskedBinding maskBindingAccount(const QString& bindingAccount);

} // namespace securityCode
