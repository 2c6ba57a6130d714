/*
 * Talks to the server in blocking calls and picks values out of its JSON replies. Requests go
 * through one helper that runs a local event loop until the reply finishes or a timer fires, and
 * hands back a status with either the body or an error text in its place. Other events are handled
 * during that wait, so code after a request must not take for granted that its object still
 * exists. The refresh token travels and is stored in sealed form, and is opened just for the
 * caller.
 */
#include "public/getUserAccountInfo.h"
#include "public/jsonText.h"

#include "public/ServerUrls.h"
#include "public/constants.h"
#include "public/operateDB.h"
#include "public/redact.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopedPointer>
#include <QTimer>
#include <QtDebug>

#include <cmath>

namespace {

// Post sends an empty body, with the parameters in the URL; Get is a plain fetch.
enum class Method { Post, Get };

// One request, waited for in a local event loop with a hard time-out. Only
// locals are used, so the caller's object may be deleted during the wait.
int sendAndWait(const QString& url, Method method, QByteArray& body, QString* errorText = nullptr)
{
    // Declared before the reply, so that the reply is destroyed first. The other way round the
    // manager would delete its child reply and the scoped pointer would delete it again.
    QNetworkAccessManager manager;
    QNetworkRequest request = ServerUrls::request(url);
    request.setTransferTimeout(0);   // the bound below covers the whole exchange
    QScopedPointer<QNetworkReply> reply;
    if (method == Method::Post) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        reply.reset(manager.post(request, QByteArray()));
    } else {
        reply.reset(manager.get(request));
    }

    const int timeoutMs = ServerUrls::requestTimeoutMs();
    bool timedOut = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(reply.data(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&]() {
        timedOut = true;
        // Aborting ends the reply with an error of its own; timedOut makes the code below report
        // the time-out instead.
        reply->abort();
        loop.quit();
    });
    timer.start(timeoutMs);
    // A reply that has already finished will not signal again, and the loop would then run until
    // the timer fires.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();

    // Without an HTTP answer, as when the host is not found, the attribute is empty and the status
    // becomes 0.
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString error;
    if (timedOut) {
        // The headers may have come with 200 before time ran out; 0 keeps a cut-off exchange from
        // passing as an answer.
        status = 0;
        error = QStringLiteral("request timed out after %1 ms").arg(timeoutMs);
    } else if (status != 200 || reply->error() != QNetworkReply::NoError) {
        // Qt's error text quotes the whole URL, parameters included.
        error = redactSecrets(reply->errorString());
    }
    // On failure the body carries the error text, so callers must not take a non-empty body as a
    // sign of success.
    if (error.isEmpty())
        body = reply->readAll();
    else
        body = error.toUtf8();
    // A transfer that breaks off after the headers can leave status 200 with an error, which the
    // status alone does not show.
    if (errorText)
        *errorText = error;
    return status;
}

} // namespace

void getUserAccountInfo::postInfoToServerSynchronously(const QString& url, int& status, QByteArray& body)
{
    status = sendAndWait(url, Method::Post, body);
}

void getUserAccountInfo::getInfoFromServerSynchronously(const QString& url, int& status, QByteArray& body)
{
    qDebug().noquote() << QStringLiteral("getInfoFromServerSynchronously url : ") + redactSecrets(url);
    // This is a POST as well; the difference from postInfoToServerSynchronously is the logged URL,
    // with its secrets redacted.
    status = sendAndWait(url, Method::Post, body);
}

bool getUserAccountInfo::getJsonParseResultFromHttpServer(const QByteArray& reply)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &err);
    if (err.error != QJsonParseError::NoError) {
        qDebug().noquote() << QStringLiteral("parse json error,source:") + redactSecrets(QString::fromUtf8(reply));
        return true;
    }
    if (!doc.isObject())
        return true;
    const QJsonObject obj = doc.object();
    if (jsonIsTrue(obj.value(QLatin1String("isSuccess"))))
        return true;
    if (jsonIsTrue(obj.value(QLatin1String("returnValue"))))
        return true;
    return false;
}

// Any doubt counts as failure here: broken JSON, a reply that is no object, or a missing key gives
// false. getJsonParseResultFromHttpServer answers true to unreadable replies, so the two cannot be
// exchanged.
bool getUserAccountInfo::getResultFromJsonByOneKey(const QByteArray& reply)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &err);
    if (err.error != QJsonParseError::NoError) {
        qDebug().noquote() << QStringLiteral("parse json error by one key,source:")
                                  + redactSecrets(QString::fromUtf8(reply));
        return false;
    }
    if (!doc.isObject())
        return false;
    return jsonIsTrue(doc.object().value(QLatin1String("isSuccess")));
}

QString getUserAccountInfo::getResultFromJsonByKey(const QByteArray& json, const QByteArray& key)
{
    // A plain byte search spares the parsing when the key does not occur. A hit may lie in a value
    // or a nested object, so the lookup below decides.
    if (json.isEmpty() || !json.contains(key))
        return QString();
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return QString();
    return jsonToText(doc.object().value(QString::fromUtf8(key)));
}

QString getUserAccountInfo::getResultFromJsonByKeyForTwoLayer(const QByteArray& json, const QByteArray& outerKey,
                                                              const QByteArray& innerKey)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError) {
        qDebug().noquote() << QStringLiteral("parse json two layer failed:") + err.errorString();
        return QString();
    }
    if (!doc.isObject())
        return QString();
    // If the outer key is missing or holds no object, toObject gives an empty one and the inner
    // lookup finds an undefined value.
    const QJsonObject outer = doc.object().value(QString::fromUtf8(outerKey)).toObject();
    return jsonToText(outer.value(QString::fromUtf8(innerKey)));
}

QString getUserAccountInfo::getRefreshTokenFromServer(const QString& account)
{
    const QString url = ServerUrls::fill(ServerUrls::googleTokenUrl(), {account});
    int status = 0;
    QByteArray body;
    getInfoFromServerSynchronously(url, status, body);

    // The status needs no test: after a failed request the body is plain error text, which does
    // not parse as an object and yields an empty token.
    const QString sealed = getResultFromJsonByKey(body, "token");
    if (sealed.isEmpty())
        return QString();
    // The token is stored as received, before it is opened. If it does not open, the caller gets
    // empty text although the row is already written.
    operateDB().updateLocalDBForSingleField(account, settingTableName, QStringLiteral("refreshtoken"), sealed);
    return decryptSettingValue(sealed);
}

void getUserAccountInfo::setRefreshTokenToServer(const QString& account, const QString& refreshToken)
{
    bool sealed = false;
    const QString encoded = encryptSettingValue(refreshToken, &sealed);
    if (!sealed) {
        // Sending the empty text would erase the token kept on the server.
        qDebug() << "refresh token not sent: sealing it failed";
        return;
    }
    const QString url = ServerUrls::fill(ServerUrls::setGoogleTokenUrl(), {account, encoded});

    // The object may be deleted during the wait, so self is tested before the retry counter, a
    // member, is touched.
    QPointer<getUserAccountInfo> self(this);
    for (;;) {
        int status = 0;
        QByteArray body;
        getInfoFromServerSynchronously(url, status, body);
        if (!self)
            return;
        if (status == 200 && !getJsonParseResultFromHttpServer(body))
            return;
        // The test comes before the increment: a counter starting at 0 allows the first request
        // and ten more.
        if (setTokenRetryCount >= 10) {
            qDebug() << "storing the refresh token failed, no retries left";
            return;
        }
        ++setTokenRetryCount;
    }
}

// The outcome is just logged, but the caller is still held until the answer or the time-out.
void getUserAccountInfo::sendRequestAfterSendMailSuccess(const QString& receivers)
{
    const QString url = ServerUrls::fill(ServerUrls::mailSendStatisticUrl(), {receivers});
    QByteArray body;
    QString error;
    const int status = sendAndWait(url, Method::Get, body, &error);
    if (status == 200 && error.isEmpty())
        qDebug() << "send statistics success!";
    else
        qDebug().noquote() << QStringLiteral("send statistics failed:") + error;
}
