/*
 * Sends the security-code requests to the account server, sorts each reply into an Outcome, and
 * keeps the attempts counter and the request time in the account's settings row. A request runs
 * through post(), then a judge function, then logged(), which writes a masked line and hands the
 * outcome back unchanged. validateSecurityCode() takes the strict judge, the other three requests
 * the lenient judgeReply(). A ResendCountdown needs start() first, then one tick() for each
 * timeout of its timer.
 */
#include "securityCode/securityCodeState.h"
#include "public/jsonText.h"

#include "public/ServerUrls.h"
#include "public/clock.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"
#include "public/redact.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QtDebug>

namespace securityCode {

const char* const bindingAccountColumn = "bindingaccount";
const char* const haveSetCodeColumn = "havesetseccode";
const char* const attemptsColumn = "securitytimes";
const char* const codeSentTimeColumn = "sendcodetime";

void applyCodeFormat(QLineEdit* edit, int maxLength, bool password)
{
    // The validator must match the whole text, so a letter is refused although the pattern has no
    // leading anchor. The line edit is its parent and deletes it.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]+$")), edit));
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}

namespace {

// Fills out only when it returns true. An empty body fails to parse, and an array such as [1]
// parses but is no object, so both give false.
bool parseObject(const QByteArray& body, QJsonObject& out)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    out = doc.object();
    return true;
}


// Only the forms the server uses for "carried out".
bool isExplicitlyFalse(const QJsonValue& v)
{
    // A missing key yields an Undefined value and lands in default, so absence does not count as
    // false.
    switch (v.type()) {
    case QJsonValue::Bool:
        return !v.toBool();
    case QJsonValue::Double:
        return v.toDouble() == 0.0;
    case QJsonValue::String:
        return v.toString() == QLatin1String("0") || v.toString().compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
    default:
        return false;
    }
}

struct Reply
{
    int status = 0;
    QByteArray body;
};

const char* outcomeName(Outcome o)
{
    switch (o) {
    case Outcome::Success: return "done";
    case Outcome::Refused: return "refused";
    case Outcome::Unreachable: return "no reply";
    case Outcome::Unreadable: return "unreadable reply";
    }
    return "";
}

Reply post(const QString& row, const QStringList& values)
{
    Reply r;
    getUserAccountInfo().postInfoToServerSynchronously(ServerUrls::fill(row, values), r.status, r.body);
    return r;
}

// what names the request in the log; never the URL, which carries codes.
Outcome logged(const char* what, const Reply& r, Outcome o)
{
    if (o == Outcome::Success) {
        qDebug().noquote() << QStringLiteral("security code: %1 done").arg(QLatin1String(what));
    } else {
        // The transport's error text quotes the request address, and a reply
        // body may echo what was sent: the address goes, the rest is masked.
        static const QRegularExpression address(QStringLiteral("\\bhttps?://\\S+"));
        QString detail = QString::fromUtf8(r.body.left(300));
        detail.replace(address, QStringLiteral("<address>"));
        // The reply text is inserted by the last arg() call, so a %1 inside it is printed as it
        // stands and not taken for a placeholder.
        qDebug().noquote() << QStringLiteral("security code: %1 %2, status %3: %4")
                                  .arg(QLatin1String(what), QLatin1String(outcomeName(o)))
                                  .arg(r.status)
                                  .arg(redactSecrets(detail));
    }
    return o;
}

} // namespace

Outcome judgeReply(int status, const QByteArray& body)
{
    if (status != 200)
        return Outcome::Unreachable;
    QJsonObject obj;
    if (!parseObject(body, obj))
        return Outcome::Unreadable;
    // Here true means no. {} holds neither key and is therefore a Success, while
    // {"returnValue":true} is Refused.
    if (jsonIsTrue(obj.value(QLatin1String("isSuccess"))) || jsonIsTrue(obj.value(QLatin1String("returnValue"))))
        return Outcome::Refused;
    return Outcome::Success;
}

Outcome judgeSecurityCodeValidation(int status, const QByteArray& body)
{
    if (status != 200)
        return Outcome::Unreachable;
    QJsonObject obj;
    if (!parseObject(body, obj))
        return Outcome::Unreadable;
    const QJsonValue isSuccess = obj.value(QLatin1String("isSuccess"));
    if (jsonIsTrue(isSuccess))
        return Outcome::Refused;
    // {} and {"returnValue":true} both end here as Unreadable, though judgeReply() calls them
    // Success and Refused. {"isSuccess":"0","returnValue":true} gets past this line and is Refused
    // below.
    if (!isExplicitlyFalse(isSuccess))
        return Outcome::Unreadable;
    if (jsonIsTrue(obj.value(QLatin1String("returnValue"))))
        return Outcome::Refused;
    return Outcome::Success;
}

Outcome requestVerificationCode(const QString& bindingAccount)
{
    const QString language = getUserAccountInfo().getLanguageForServer();
    const Reply r = post(ServerUrls::getValidateCodeUrl(), {bindingAccount, language});
    return logged("code request", r, judgeReply(r.status, r.body));
}

Outcome checkVerificationCode(bool reset, const QString& bindingAccount, const QString& code,
                              const QString& account)
{
    const Reply r = post(ServerUrls::validateUserUrl(),
                         {reset ? QStringLiteral("1") : QStringLiteral("0"), bindingAccount, code, account});
    return logged("code check", r, judgeReply(r.status, r.body));
}

Outcome setSecurityCode(const QString& account, const QString& code)
{
    const Reply r = post(ServerUrls::setUserSafeCodeUrl(), {account, code});
    return logged("setting the security code", r, judgeReply(r.status, r.body));
}

Outcome validateSecurityCode(const QString& account, const QString& code)
{
    const Reply r = post(ServerUrls::validSafeCodeUrl(), {account, code});
    return logged("security code check", r, judgeSecurityCodeValidation(r.status, r.body));
}

int readAttempts(const QString& account)
{
    const QString text = operateDB()
                             .getVariantFromLocalDB(account, settingTableName, QString::fromLatin1(attemptsColumn))
                             .toString()
                             .trimmed();
    bool ok = false;
    const int n = text.toInt(&ok);
    // An empty text fails toInt() too, so a caller cannot tell a blank column from a stored 0.
    return ok ? n : 0;
}

void writeAttempts(const QString& account, int attempts)
{
    operateDB().updateLocalDBForSingleField(account, settingTableName, QString::fromLatin1(attemptsColumn),
                                            QString::number(attempts));
}

ResendCountdown::Initial ResendCountdown::initialState(const QString& account)
{
    const qint64 s = operateDB().getSecondsSinceCodeSent(account);
    // Both ends count: 60 seconds is still Blocked, 61 is Ready. A negative number is Ready as
    // well.
    return s >= 0 && s <= resendSeconds ? Initial::Blocked : Initial::Ready;
}

// tickSlot goes to the string-based connect(), so it must be written with the SLOT() macro and
// name a slot of owner. The countdown moves only if that slot calls tick().
void ResendCountdown::start(const QString& account, QObject* owner, const char* tickSlot)
{
    secondsLeft = resendSeconds;
    operateDB().updateLocalDBForSingleField(account, settingTableName, QString::fromLatin1(codeSentTimeColumn),
                                            operateDB::formatMailDate(Clock::now()));
    // A second start() drops the earlier timer, as two of them would tick twice a second and halve
    // the countdown.
    if (countdownTimer)
        countdownTimer->deleteLater();
    countdownTimer = new QTimer(owner);
    QObject::connect(countdownTimer.data(), SIGNAL(timeout()), owner, tickSlot);
    countdownTimer->start(1000);
}

// From 60, the first tick leaves 59 and the 59th leaves 1; the 60th returns true and puts the
// value back to 60.
bool ResendCountdown::tick()
{
    if (secondsLeft <= 1) {
        secondsLeft = resendSeconds;
        if (countdownTimer) {
            countdownTimer->stop();
            // tick() is meant to run inside this timer's own timeout signal, so the deletion waits
            // for the event loop. The pointer is cleared by hand below, which makes running()
            // false at once.
            countdownTimer->deleteLater();
        }
        countdownTimer = nullptr;
        return true;
    }
    --secondsLeft;
    return false;
}

QString ResendCountdown::text(qint64 seconds, const QString& before, const QString& after)
{
    const QString number = QString::number(seconds) + after;
    // With 59, "in " and " s" this gives "in 59 s" when currentLanguage ends with _EN, otherwise
    // "59 s".
    return currentLanguage.endsWith(QLatin1String("_EN")) ? before + number : number;
}

MaskedBinding maskBindingAccount(const QString& bindingAccount)
{
    MaskedBinding m;
    if (bindingAccount.isEmpty())
        return m;
    const int at = bindingAccount.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        m.kind = MaskedBinding::Mail;
        m.shown = bindingAccount.left(3) + QStringLiteral("***") + bindingAccount.mid(at);
    } else {
        m.kind = MaskedBinding::Phone;
        // 12345678901 becomes 123******01. The number of stars is fixed, so it does not show how
        // long the real number is.
        m.shown = bindingAccount.left(3) + QStringLiteral("******") + bindingAccount.right(2);
    }
    return m;
}

} // namespace securityCode
