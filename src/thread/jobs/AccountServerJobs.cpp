// Account-server jobs (modes 15 and 17-22), the version check (16) and the
// network settings file (21).

#include "thread/jobs/AccountServerJobs.h"

#include "public/getUserAccountInfo.h"
#include "public/jsonText.h"
#include "public/operateDB.h"

#include "platform/desktopEnv.h"
#include "public/ServerUrls.h"
#include "public/constants.h"
#include "public/redact.h"

#include <QDate>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QtDebug>

#include <cmath>

namespace jobs {

namespace {

// Reply value -> key text: Base64-decoded, read as UTF-8, CR LF removed.
QString keyText(const QJsonValue& v)
{
    // Base64 hides line breaks inside the key, so they are taken out after decoding:
    // "QUJDDQpERUY=" decodes to "ABC", CR LF, "DEF" and comes out as "ABCDEF". Only the CR LF pair
    // is removed; a lone LF stays in the text.
    QString text = QString::fromUtf8(QByteArray::fromBase64(jsonToText(v).toUtf8()));
    text.remove(QStringLiteral("\r\n"));
    return text;
}

// Milliseconds as whole seconds; "0" for a missing or non-numeric value.
QString secondsText(const QJsonValue& v)
{
    // Integer division drops the rest: 1999 gives "1" and 999 gives "0". Text that is not a whole
    // decimal number, such as "1.5", leaves ok false and also gives "0", so a caller cannot tell a
    // bad value from a very short time.
    bool ok = false;
    const qulonglong ms = jsonToText(v).toULongLong(&ok, 10);
    return QString::number(ok ? ms / 1000 : 0ULL);
}

// Keeps the first occurrence of each entry and the order of the list: a, b, a becomes a, b. The
// comparison is exact, so entries that differ only in case both stay. Each entry is looked up in
// the result so far, which suits short lists.
QStringList withoutRepeats(const QStringList& list)
{
    QStringList out;
    for (const QString& s : list)
        if (!out.contains(s))
            out << s;
    return out;
}

QString configuredVersion()
{
    // The file is opened anew on each call, and a missing key gives an empty string. The token
    // request and the version check both take their version from here, so they report and compare
    // the same value.
    QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
    return config.value(QStringLiteral("CheckVersion/Version")).toString();
}

// "host:port" with a host name or IPv4 address and a port from 1 to 65535.
bool isWellFormedProxyAddress(const QString& text)
{
    // Each dot-separated label has 1 to 63 characters and begins and ends with a letter or digit,
    // so "proxy:8080" passes while "-proxy:8080", a name with an underscore and a bracketed IPv6
    // address do not. Being static, the expression is compiled once.
    static const QRegularExpression form(QStringLiteral(
        "^([A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*)"
        ":([0-9]{1,5})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch() || m.captured(1).size() > 253)
        return false;
    // The pattern allows at most five digits, so the number fits an int; the range test then turns
    // away what the pattern lets through, such as 0 or 70000.
    const int port = m.captured(2).toInt();
    return port >= 1 && port <= 65535;
}

// A JSON object from a reply body, or false with the parser's error text.
bool replyObject(const QByteArray& body, QJsonObject& object, QString* error = nullptr)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError) {
        if (error)
            *error = err.errorString();
        return false;
    }
    // Valid JSON that is not an object, such as an array, fails without touching the error text.
    // acceptedReply relies on that empty text to tell this case from a parse error. The caller's
    // object is assigned only on success.
    if (!doc.isObject())
        return false;
    object = doc.object();
    return true;
}

// The one source of this text: acceptedReply reports it, and runKeyPair compares a failure's text
// with it to recognise a refusal. A differing literal in either place would turn Refused into
// NotKeys.
QString serverRefused()
{
    return QStringLiteral("the account server refused");
}

// A reply the account server accepted the request with: a JSON object
// whose result says so. Otherwise the failure, logged.
JobResult acceptedReply(const JobContext& context, getUserAccountInfo& util, const QByteArray& body,
                        QJsonObject& reply)
{
    QString parseError;
    if (!replyObject(body, reply, &parseError)) {
        const QString why = parseError.isEmpty() ? QStringLiteral("the reply is not a JSON object")
                                                 : QStringLiteral("the reply is not JSON (%1)").arg(parseError);
        if (!parseError.isEmpty())
            qDebug().noquote() << context.logLine(why);
        return JobResult::failed(why);
    }
    // A true result means the server turned the request down, here and in the other jobs that call
    // this function. It is asked only after the body has proved to be a JSON object.
    if (util.getResultFromJsonByOneKey(body)) {
        qDebug().noquote() << context.logLine(serverRefused());
        return JobResult::failed(serverRefused());
    }
    // The success text is empty because the payload lies in the reply object, from which the
    // callers read their own fields.
    return JobResult::done(QString());
}

// Picks between the two blocking calls in askAccountServer. Either way the request values travel
// in the address, as no separate form data is handed over.
enum class Method { Get, Post };

// Asks the account server and takes the reply only where it accepted.
JobResult askAccountServer(const JobContext& context, getUserAccountInfo& util, Method method, const QString& url,
                           QJsonObject& reply, int* httpStatus = nullptr)
{
    int status = 0;
    QByteArray body;
    if (method == Method::Post)
        util.postInfoToServerSynchronously(url, status, body);
    else
        util.getInfoFromServerSynchronously(url, status, body);
    // Passed on before the reply is judged, so the caller has the status for failures too;
    // runKeyPair sorts its failures by it.
    if (httpStatus)
        *httpStatus = status;
    return acceptedReply(context, util, body, reply);
}

} // namespace

QString keyPairFailureWord(KeyPairFailure failure)
{
    // There is no default branch, so a compiler that checks enum switches can point out a newly
    // added value. The return after the switch serves only values outside the enumerators.
    switch (failure) {
    case KeyPairFailure::None: return QString();
    case KeyPairFailure::Unreachable: return QStringLiteral("unreachable");
    case KeyPairFailure::ServerError: return QStringLiteral("serverError");
    case KeyPairFailure::NotKeys: return QStringLiteral("notKeys");
    case KeyPairFailure::Refused: return QStringLiteral("refused");
    }
    return QString();
}

KeyPairFailure keyPairFailureFromWord(const QString& word)
{
    // Goes through keyPairFailureWord, so the words exist in one place and both directions agree.
    // A new failure kind must also be added to this list, or its word reads back as None. Empty
    // and unknown words give None as well.
    for (KeyPairFailure f : {KeyPairFailure::Unreachable, KeyPairFailure::ServerError, KeyPairFailure::NotKeys,
                             KeyPairFailure::Refused})
        if (word == keyPairFailureWord(f))
            return f;
    return KeyPairFailure::None;
}

JobResult runKeyPair(const JobContext& context, KeyPairFailure* failure)
{
    getUserAccountInfo util;
    operateDB store;
    const QString deviceIdentifier = platform::deviceIdentifier();
    const QString url = ServerUrls::fill(ServerUrls::userLoginUrl(), {deviceIdentifier, context.account});
    qDebug().noquote() << context.logLine(QStringLiteral("asking ") + redactSecrets(url));
    QJsonObject reply;
    int status = 0;
    const JobResult accepted = askAccountServer(context, util, Method::Get, url, reply, &status);
    // Reset first, so that a success does not leave the caller with the failure of an earlier run.
    if (failure)
        *failure = KeyPairFailure::None;
    if (!accepted.ok) {
        if (failure) {
            // The transport puts its error text in place of the body: the
            // status tells a missing answer from a wrong one.
            *failure = status == 0      ? KeyPairFailure::Unreachable
                       : status != 200  ? KeyPairFailure::ServerError
                       : accepted.text == JobResult::failed(serverRefused()).text ? KeyPairFailure::Refused
                                                                                   : KeyPairFailure::NotKeys;
        }
        return accepted;
    }
    const QString publicKey = keyText(reply.value(QLatin1String("publicKey")));
    const QString privateKey = keyText(reply.value(QLatin1String("privateKey")));
    // The same field a second time, still in Base64. Since the two forms are different texts, each
    // is registered as a secret separately, before anything is stored or logged.
    const QString privateKeyAsReceived = jsonToText(reply.value(QLatin1String("privateKey")));
    const QString phone = jsonToText(reply.value(QLatin1String("phone")));
    const QString seconds = secondsText(reply.value(QLatin1String("time")));
    registerSecret(privateKey);
    registerSecret(privateKeyAsReceived);
    // Inserted in list order, so they read newest first as
    // [public, private] and [private key as received, seconds].
    setAccountKeyData(context.account, {privateKey, publicKey}, {seconds, privateKeyAsReceived});
    store.updateLocalDBForSingleField(context.account, settingTableName, QStringLiteral("bindingaccount"), phone);
    qDebug().noquote() << context.logLine(QStringLiteral("key pair received"));
    return JobResult::done(QString());
}

JobResult runAccountToken(const JobContext& context)
{
    getUserAccountInfo util;
    const QStringList loginData = accountLoginDataCopy(context.account);
    // The empty test has to come first, because first() and last() need a list with at least one
    // element.
    if (loginData.isEmpty() || loginData.first().isEmpty() || loginData.last().isEmpty())
        return JobResult::failed(QStringLiteral("no login data"));
    // The digest covers as many leading characters as the day of the year: the first 32 on 1
    // February, and the whole text once the day number reaches its length. It therefore depends on
    // this computer's local date and can change from one day to the next.
    const QString password = loginData.last().left(QDate::currentDate().dayOfYear());
    const QString digest = getUserAccountInfo::getMd5Hex(password);
    registerSecret(digest);
    // The order of the values must match the placeholders of the address: account, digest,
    // version.
    const QString url = ServerUrls::fill(ServerUrls::getTokenUrl(), {context.account, digest, configuredVersion()});
    // The request address carries the digest: the post form logs nothing of it.
    QJsonObject reply;
    const JobResult accepted = askAccountServer(context, util, Method::Post, url, reply);
    if (!accepted.ok)
        return accepted;
    const QString token = jsonToText(reply.value(QLatin1String("token")));
    registerSecret(token);
    // An accepted reply without a token still counts as a failure, so a successful result always
    // carries a token that is not empty.
    return token.isEmpty() ? JobResult::failed(QStringLiteral("the reply holds no token")) : JobResult::done(token);
}

JobResult runVersionCheck()
{
    getUserAccountInfo util;
    const QUrl url(versionIniUrl);
    // Checked before any request is made: an empty address or any scheme other than https ends the
    // job here.
    if (versionIniUrl.isEmpty() || url.scheme() != QLatin1String("https")) {
        qDebug().noquote() << QStringLiteral("Version check: no HTTPS address for the version file");
        return JobResult::failed(QStringLiteral("no HTTPS address for the version file"));
    }
    QNetworkAccessManager manager;
    QNetworkRequest request = ServerUrls::request(versionIniUrl);
    // Declared after the manager and so destroyed before it, on every return path. The scoped
    // pointer owns the reply, so nothing else may delete it.
    QScopedPointer<QNetworkReply> reply(manager.get(request));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply.data(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Aborting makes the reply finish with an error, so a time-out takes the same failure path
    // below as a network error. The lambda captures locals by reference, which holds because the
    // timer and the loop live in this same function.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&]() {
        reply->abort();
        loop.quit();
    });
    timer.start(ServerUrls::requestTimeoutMs());
    // If the reply had already finished, its signal would have come before the loop ran and could
    // no longer end it; the wait would then last until the timer fired.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();
    // Without an HTTP answer the attribute is missing and toInt() gives 0, which the test for 200
    // below rejects.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        qDebug().noquote() << QStringLiteral("Version check: the version file cannot be read: ")
                                  + redactSecrets(reply->errorString());
        return JobResult::failed(redactSecrets(reply->errorString()));
    }
    const QByteArray body = reply->readAll();
    if (body.isEmpty())
        return JobResult::failed(QStringLiteral("the version file is empty"));

    QString fileVersion;
    const QStringList lines = QString::fromUtf8(body).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // The first line that starts with exactly "Version=" decides and later ones are ignored:
        // "Version=1.4.2" gives "1.4.2". The match is case-sensitive and allows no leading blank.
        // A stray LF is removed because the split is on CR LF only.
        if (line.startsWith(QLatin1String("Version="))) {
            fileVersion = line;
            fileVersion.remove(QStringLiteral("Version="));
            fileVersion.remove(QLatin1Char('\n'));
            break;
        }
    }
    if (fileVersion.isEmpty())
        return JobResult::failed(QStringLiteral("the version file names no version"));
    // ok: a newer version is out; the payload is its number.
    if (util.versionCompare(fileVersion, configuredVersion()) > 0)
        return JobResult::done(fileVersion);
    // Not ok and without a text: the check worked but found nothing newer. The real failures above
    // carry a reason, which is how a caller can tell the two apart.
    return JobResult::failedWithText(QString());
}

JobResult runSecurityCodeFlag(const JobContext& context)
{
    getUserAccountInfo util;
    operateDB store;
    const QString url = ServerUrls::fill(ServerUrls::isHaveSafeCodeUrl(), {context.account});
    int status = 0;
    QByteArray body;
    util.getInfoFromServerSynchronously(url, status, body);
    // Nothing is written on this path, so a flag stored by an earlier run stays as it was; this
    // job sets the flag but does not clear it.
    if (status != 200 || util.getJsonParseResultFromHttpServer(body))
        return JobResult::failed(QStringLiteral("no security code"));
    store.updateLocalDBForSingleField(context.account, settingTableName, QStringLiteral("havesetseccode"),
                                      QStringLiteral("1"));
    return JobResult::done(resultSuccess);
}

LockListResult runLockList(const JobContext& context)
{
    getUserAccountInfo util;
    operateDB store;
    const QString url = ServerUrls::fill(ServerUrls::lockMailListUrl(), {context.account});
    int status = 0;
    QByteArray body;
    util.getInfoFromServerSynchronously(url, status, body);
    QJsonObject reply;
    // A failed request returns before the store is touched, so the local lock states survive an
    // unreachable server.
    if (!replyObject(body, reply) || util.getResultFromJsonByOneKey(body))
        return LockListResult{JobResult::failed(QStringLiteral("the server gave no lock list")), {}};
    QStringList names;
    // A missing or non-array "lockMailList" reads as an empty array, so it ends up in the same
    // branch as a list without entries.
    for (const QJsonValue& v : reply.value(QLatin1String("lockMailList")).toArray())
        names << v.toString();
    names = withoutRepeats(names);
    // An empty list is a success, but the store is not called and the local lock states stay
    // unchanged.
    if (names.isEmpty())
        return LockListResult{JobResult::done(resultSuccess), {}};
    store.updateLockStateByServerList(context.account, names);
    return LockListResult{JobResult::done(resultSuccess), names};
}

JobResult runBlacklist(const JobContext& context)
{
    getUserAccountInfo util;
    operateDB store;
    const QString url = ServerUrls::fill(ServerUrls::selectBlacklistUrl(), {context.account});
    int status = 0;
    QByteArray body;
    util.getInfoFromServerSynchronously(url, status, body);
    QJsonObject reply;
    // A body that is not a JSON object says nothing about the list, so the local copy is kept.
    // Only a well-formed reply, with or without a list, goes on to replace it.
    if (!replyObject(body, reply))
        return JobResult::failed(QStringLiteral("the reply is not a JSON object"));
    if (util.getResultFromJsonByOneKey(body)) {
        qDebug().noquote() << context.logLine(QStringLiteral("the server holds no blacklist; the local one is emptied"));
        store.saveBlackListToLocalDB(context.account, QString());
        return JobResult::done(QString());
    }
    QStringList list;
    // The server's list replaces the local one as a whole. Addresses are joined with commas, the
    // form in which runBlacklistUpdate splits the stored value again, so an address must not
    // contain a comma.
    for (const QJsonValue& v : reply.value(QLatin1String("friendList")).toArray())
        list << jsonToText(v.toObject().value(QLatin1String("friendMail")));
    store.saveBlackListToLocalDB(context.account, list.join(QLatin1Char(',')));
    return JobResult::done(list.join(QLatin1Char(',')));
}

JobResult runBlacklistUpdate(const JobContext& context, const BlacklistChange& change)
{
    getUserAccountInfo util;
    operateDB store;
    if (change.address.isEmpty()) {
        qDebug().noquote() << context.logLine(QStringLiteral("no address to add or remove"));
        return JobResult::failed(QStringLiteral("no address"));
    }
    // The third value is the direction: "1" adds the address, "0" removes it.
    const QString url = ServerUrls::fill(ServerUrls::updateBlacklistUrl(),
                                         {context.account, change.address,
                                          change.add ? QStringLiteral("1") : QStringLiteral("0")});
    int status = 0;
    QByteArray body;
    util.getInfoFromServerSynchronously(url, status, body);
    // Only a reply that says it was done changes the local copy.
    QJsonObject reply;
    if (status != 200 || !replyObject(body, reply)) {
        // At most the first 200 bytes of the answer are logged, after passing through
        // redactSecrets.
        qDebug().noquote() << context.logLine(QStringLiteral("the server did not confirm the change (status %1): ").arg(status)
                                              + redactSecrets(QString::fromUtf8(body.left(200))));
        return JobResult::failed(QStringLiteral("status %1").arg(status));
    }
    if (util.getResultFromJsonByOneKey(body))
        return JobResult::failed(QStringLiteral("the server refused"));

    // The server has taken the change by now, and the same change is applied to the stored text.
    // Skipping empty parts matters for an empty blacklist: it must give no entries, not one empty
    // entry that would be joined back in.
    QStringList list = store.getVariantFromLocalDB(context.account, settingTableName, QStringLiteral("blacklist"))
                           .toString()
                           .split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (change.add)
        list.append(change.address);
    else
        list.removeOne(change.address);
    // Adding an address that is already listed changes nothing: "a,b" plus b becomes a, b, b and
    // then "a,b" again.
    list = withoutRepeats(list);
    store.updateLocalDBForSingleField(context.account, settingTableName, QStringLiteral("blacklist"),
                                      list.join(QLatin1Char(',')));
    // Returns the whole list after the change, not just the changed address, in the same form as
    // runBlacklist.
    return JobResult::done(list.join(QLatin1Char(',')));
}

JobResult runNetworkSettings()
{
    getUserAccountInfo util;
    if (networkIniUrl.isEmpty()) {
        qDebug() << "Network settings: no address for the settings file";
        return JobResult::failed(QStringLiteral("no address for the settings file"));
    }
    int status = 0;
    QByteArray body;
    util.getInfoFromServerSynchronously(networkIniUrl, status, body);
    // This and the other failures return before setProxyAddress, so a failed run leaves the proxy
    // address in use as it was.
    if (status != 200)
        return JobResult::failed(QStringLiteral("status %1").arg(status));
    // Tells a value that could not be decrypted from one that was. It starts as false and is
    // tested before the form of the address.
    bool opened = false;
    const QString address = getUserAccountInfo::decryptSettingValue(QString::fromUtf8(body), &opened);
    // The file comes over plain HTTP and steers all of the program's
    // traffic: nothing but a well-formed host and port is taken.
    if (!opened || !isWellFormedProxyAddress(address)) {
        qWarning().noquote() << QStringLiteral("network settings ignored, not host:port with a port from 1 to 65535: ")
                                    + redactSecrets(address.left(100));
        return JobResult::failed(QStringLiteral("not host:port"));
    }
    // Reached only with a decrypted value that passed the host and port check; the same text goes
    // back to the caller as the payload.
    setProxyAddress(address);
    return JobResult::done(address);
}

} // namespace jobs
