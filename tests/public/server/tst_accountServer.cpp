// The account-server client against the HTTPS fake: transport outcomes,
// parameter encoding, every row of the endpoint table, the refresh-token
// store and fetch, the send statistic, and the log.

#include "common/logCapture.h"
#include "common/fakeRequests.h"
#include "servers/fakeControl.h"

#include "public/ServerUrls.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/installSettings.h"
#include "public/logging.h"
#include "public/operateDB.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

namespace {

// A loopback port with nobody listening.
quint16 closedPort()
{
    // Port 0 lets the system pick a free port. Closing the server leaves that number without a
    // listener, so a connection to it is refused at once. Port 1 is the fallback when nothing can
    // be bound.
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0))
        return 1;
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// The parameters of one recorded request as [name, value] pairs.
QList<QPair<QString, QString>> paramsOf(const QJsonValue& request)
{
    // A list of pairs instead of a map keeps the order of the parameters and any repeated name, so
    // a comparison with an expected list checks both.
    QList<QPair<QString, QString>> out;
    for (const QJsonValue& p : request.toObject().value("params").toArray())
        out << qMakePair(p.toArray().at(0).toString(), p.toArray().at(1).toString());
    return out;
}

QString returnValueOf(const QByteArray& body)
{
    // A body that is not JSON gives an empty document and thus an empty string. Going through
    // QVariant also turns a numeric value into text, where QJsonValue::toString() would give an
    // empty string.
    return QJsonDocument::fromJson(body).object().value("returnValue").toVariant().toString();
}

} // namespace

// All test functions share one fake server and the global InstallSettings. Each function, and each
// data row, starts from init(), so counts of recorded requests belong to the running row alone.
class TestAccountServer : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QString iniPath;

    void loadIni(const QString& accountServer)
    {
        // The 2000 ms time-out lies far below the 8000 ms delay of the slow rows, so a client that
        // honours it can be told from one that waits for the reply.
        QVERIFY(fakes::writeInstallationIni(iniPath, accountServer, "[Network]\nAccountServerTimeoutMs=2000\n"));
        QVERIFY(InstallSettings::loadFromFile(iniPath));
    }

    QString refusedBase() const
    {
        return QStringLiteral("https://127.0.0.1:%1/MailServer/").arg(closedPort());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY2(!fakes::accountPort().isEmpty(), "run through ctest: the fake's info file is missing");
        // Its own fake, never another run's on the same machine: what is counted there is this run's.
        QVERIFY(fakes::accountIsOwn());
        // The application data path points into the temporary directory, which is removed together
        // with the test object.
        appDataPath = dir.path();
        iniPath = dir.filePath("installation.ini");
        loadIni(fakes::accountBase());
        QVERIFY(fakes::accountReset());
    }

    // QtTest calls this before each data row as well. A row that loaded another base URL or set an
    // override must not affect the next one.
    void init()
    {
        loadIni(fakes::accountBase());
        QVERIFY(fakes::accountReset());
    }

    void transportOutcomes_data()
    {
        QTest::addColumn<QString>("baseKind");      // fake, localhost, refused, untrusted
        QTest::addColumn<QJsonObject>("override");
        // Status 0 stands for a request that ended without any HTTP status, such as a refused
        // connection or a time-out.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("failed");           // status != 200 or the reply rule says failure
        QTest::addColumn<QString>("bodyContains");

        // The flag reads the other way round from its name: isSuccess false is the reply to a
        // request that worked, and true is a refusal. getJsonParseResultFromHttpServer() likewise
        // returns true for failure, which is why the callers below negate it.
        QTest::newRow("200 success") << "fake" << QJsonObject() << 200 << false << "\"isSuccess\": false";
        QTest::newRow("200 by host name") << "localhost" << QJsonObject() << 200 << false << "\"isSuccess\": false";
        QTest::newRow("200 refused by server")
            << "fake" << QJsonObject{{"json", QJsonObject{{"isSuccess", true}}}} << 200 << true << "isSuccess";
        QTest::newRow("200 html page")
            << "fake" << QJsonObject{{"body", "<html>busy</html>"}} << 200 << true << "<html>busy</html>";
        QTest::newRow("500") << "fake" << QJsonObject{{"status", 500}} << 500 << true << "Internal Server Error";
        // The JSON alone would count as success, but the status decides: the row is a failure, and
        // the returned body has to contain the reason phrase.
        QTest::newRow("404 with JSON body")
            << "fake" << QJsonObject{{"status", 404}, {"json", QJsonObject{{"isSuccess", false}}}} << 404 << true
            << "Not Found";
        QTest::newRow("refused connection") << "refused" << QJsonObject() << 0 << true << "refused";
        QTest::newRow("dropped connection") << "fake" << QJsonObject{{"drop", true}} << 0 << true << "closed";
        // The status line arrived before the connection closed, so the status stays 200. The
        // failure can be noticed only through the body, which must carry the error text and must
        // not parse as success.
        QTest::newRow("cut off mid-reply") << "fake" << QJsonObject{{"cutOff", true}} << 200 << true << "closed";
        QTest::newRow("time-out") << "fake" << QJsonObject{{"delayMs", 8000}} << 0 << true << "timed out";
        QTest::newRow("untrusted certificate") << "untrusted" << QJsonObject() << 0 << true << "SSL";
    }

    void transportOutcomes()
    {
        QFETCH(QString, baseKind);
        QFETCH(QJsonObject, override);
        QFETCH(int, status);
        QFETCH(bool, failed);
        QFETCH(QString, bodyContains);

        const QString account = QStringLiteral("outcome@tavix.test");
        // With the right code stored beforehand an undisturbed request succeeds, so a failure in a
        // row comes from its override or its base URL.
        QVERIFY(fakes::accountSeed(QJsonObject{{account, QJsonObject{{"safeCode", "2468"}}}}));
        if (!override.isEmpty()) {
            override.insert("endpoint", "lockMailManager/validSafeCode");
            QVERIFY(fakes::accountOverride(override));
        }
        // The kind "fake" needs no branch, since init() has already loaded that base.
        if (baseKind == "localhost")
            loadIni(fakes::accountBase("localhost"));
        else if (baseKind == "refused")
            loadIni(refusedBase());
        else if (baseKind == "untrusted")
            loadIni(fakes::untrustedAccountBase());

        getUserAccountInfo info;
        // No row expects -1, so a call that returns without setting the status is noticed.
        int gotStatus = -1;
        QByteArray body;
        QElapsedTimer clock;
        clock.start();
        info.postInfoToServerSynchronously(ServerUrls::fill(ServerUrls::validSafeCodeUrl(), {account, "2468"}),
                                           gotStatus, body);
        const qint64 elapsed = clock.elapsed();

        QCOMPARE(gotStatus, status);
        // Judges a reply in two steps: the body is parsed only when the status is 200. For
        // example, 500 gives true at once, while 200 with isSuccess false gives false || false,
        // which is false.
        QCOMPARE(gotStatus != 200 || info.getJsonParseResultFromHttpServer(body), failed);
        QVERIFY2(body.contains(bodyContains.toUtf8()), body.constData());
        QVERIFY(!body.isEmpty());
        // The limit of 7000 ms sits between the configured 2000 ms and the 8000 ms delay, with
        // room for a slow machine.
        if (QTest::currentDataTag() == QLatin1String("time-out"))
            QVERIFY2(elapsed < 7000, "the request waited for the slow reply instead of timing out");

        const int reached = requestsTo("lockMailManager/validSafeCode").size();
        if (baseKind == "untrusted") {
            // Refused during the handshake: no request reached the server.
            QCOMPARE(reached, 0);
            QVERIFY(!body.contains("isSuccess"));
        } else if (override.value("drop").toBool()) {
            // Qt's client resends a request whose connection closed unanswered.
            QVERIFY(reached >= 1 && reached <= 4);
        } else if (baseKind != "refused") {
            // Covers the error statuses, the cut-off reply and the time-out too: none of them may
            // lead to a second request. The refused row is left out, because its connection goes
            // to a closed port and not to the fake.
            QCOMPARE(reached, 1);
        }
    }

    // The asynchronous form: a window's own GET on ServerUrls::request, with
    // the same trust and a bound on the wait, the reply arriving in a slot.
    void asynchronousForm_data()
    {
        QTest::addColumn<QString>("baseKind");
        QTest::addColumn<QJsonObject>("override");
        QTest::addColumn<bool>("ok");
        QTest::newRow("200") << "fake" << QJsonObject() << true;
        QTest::newRow("untrusted certificate") << "untrusted" << QJsonObject() << false;
        QTest::newRow("slow reply") << "fake" << QJsonObject{{"delayMs", 8000}} << false;
    }

    void asynchronousForm()
    {
        QFETCH(QString, baseKind);
        QFETCH(QJsonObject, override);
        QFETCH(bool, ok);
        if (!override.isEmpty()) {
            override.insert("endpoint", "lockMailManager.action");
            QVERIFY(fakes::accountOverride(override));
        }
        if (baseKind == "untrusted")
            loadIni(fakes::untrustedAccountBase());
        const QString account = QStringLiteral("async@tavix.test");

        QNetworkAccessManager manager;
        bool finished = false;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray body;
        QElapsedTimer clock;
        clock.start();
        QNetworkReply* reply =
            manager.get(ServerUrls::request(ServerUrls::fill(ServerUrls::lockMailUrl(), {account, "m1_f.brelmond"})));
        // The reply is read here and copied into locals, because it is gone once the event loop
        // has handled deleteLater().
        connect(reply, &QNetworkReply::finished, this, [&]() {
            finished = true;
            error = reply->error();
            body = reply->readAll();
            // A plain delete would destroy the reply while its own finished signal is still being
            // delivered.
            reply->deleteLater();
        });
        // Spins the event loop until the slot has run. The slow row passes only if the request
        // ends by itself before the 8000 ms reply, that is, if ServerUrls::request brings its own
        // bound on the wait.
        QTRY_VERIFY_WITH_TIMEOUT(finished, 7000);
        QCOMPARE(error == QNetworkReply::NoError, ok);
        if (ok) {
            getUserAccountInfo info;
            QVERIFY(!info.getJsonParseResultFromHttpServer(body));
            // The account was not seeded, so this entry can come only from the request just made.
            // It shows that both values arrived under the right names, beyond the mere fact of a
            // good reply.
            QCOMPARE(fakes::accountState().value("accounts").toObject().value(account).toObject()
                         .value("lockMailList").toArray(),
                     QJsonArray{"m1_f.brelmond"});
            QCOMPARE(requestsTo("lockMailManager.action")[0].toObject().value("method").toString(), QString("GET"));
        }
    }

    // The synchronous requests are POSTs with a JSON content type and an
    // empty body; the send statistic is a GET.
    void requestShape()
    {
        getUserAccountInfo info;
        int status = 0;
        QByteArray body;
        info.getInfoFromServerSynchronously(ServerUrls::fill(ServerUrls::lockMailListUrl(), {"shape@tavix.test"}),
                                            status, body);
        QCOMPARE(status, 200);
        // Returns no result, so the record of the fake is the evidence. The record is read right
        // below, which works only because the call does not return before its request has been
        // handled.
        info.sendRequestAfterSendMailSuccess("a@tavix.test,b@tavix.test");

        const QJsonArray list = requestsTo("lockMailManager.action");
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].toObject().value("method").toString(), QString("POST"));
        QCOMPARE(list[0].toObject().value("contentType").toString(), QString("application/json"));
        // The parameters travel in the query string, even though the method is POST and a JSON
        // content type is announced.
        QCOMPARE(list[0].toObject().value("bodyLength").toInt(), 0);

        const QJsonArray stat = requestsTo("mailSend.action");
        QCOMPARE(stat.size(), 1);
        QCOMPARE(stat[0].toObject().value("method").toString(), QString("GET"));
        // The spelling "recevers" is the name used on the wire and must be kept. Both addresses
        // form a single value, with the comma inside it.
        QCOMPARE(paramsOf(stat[0]), (QList<QPair<QString, QString>>{{"recevers", "a@tavix.test,b@tavix.test"}}));
    }

    void valuesArriveWhole_data()
    {
        QTest::addColumn<QString>("value");
        // Without encoding, the query would read safeCode=12&userMail=evil@x: the code would be
        // cut to "12" and a second userMail would appear.
        QTest::newRow("ampersand") << "12&userMail=evil@x";
        QTest::newRow("equals") << "a=b==";
        // An unescaped hash starts the URL fragment, which is not sent, so only "12" would arrive.
        QTest::newRow("hash") << "12#34";
        // Form-style decoding turns a bare plus into a space, so it has to travel as %2B.
        QTest::newRow("plus") << "1+2";
        QTest::newRow("space") << "1 2";
        // The blanks at both ends also show whether anything trims the value on the way.
        QTest::newRow("all together") << " &=#+%20%2B?/;, ";
        // The percent signs themselves must be escaped. Sent as it stands, this text would be
        // decoded to "A&".
        QTest::newRow("percent escape") << "%41%26";
        QTest::newRow("non-ASCII") << QString::fromUtf8("\u00e4\u4e2d\u20ac");
    }

    void valuesArriveWhole()
    {
        QFETCH(QString, value);
        // The row's value goes into both parameters, so each position of the template is tried
        // with it. The prefix adds a plus to the account in every row.
        const QString account = QStringLiteral("enc+") + value + QStringLiteral("@tavix.test");
        getUserAccountInfo info;
        int status = 0;
        QByteArray body;
        info.postInfoToServerSynchronously(ServerUrls::fill(ServerUrls::setUserSafeCodeUrl(), {account, value}),
                                           status, body);
        QCOMPARE(status, 200);
        QVERIFY2(!info.getJsonParseResultFromHttpServer(body), body.constData());

        const QJsonArray sent = requestsTo("lockMailManager/setUserSafeCode");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(paramsOf(sent[0]), (QList<QPair<QString, QString>>{{"userMail", account}, {"safeCode", value}}));

        // The stored code matches on the way back too.
        info.postInfoToServerSynchronously(ServerUrls::fill(ServerUrls::validSafeCodeUrl(), {account, value}),
                                           status, body);
        QCOMPARE(status, 200);
        QVERIFY2(!info.getJsonParseResultFromHttpServer(body), body.constData());
    }

    // Every row reaches the fake with exactly its parameters, and a small
    // flow over the rows behaves like the service.
    void everyRowIsSpoken()
    {
        const QString me = QStringLiteral("rows@tavix.test");
        getUserAccountInfo info;
        int status = 0;
        QByteArray body;
        // Returns true when the status is 200 and the reply reports success. The reply stays in
        // body, so each check on body below refers to the send() just before it and must not be
        // separated from it.
        auto send = [&](const QString& row, const QStringList& values) {
            info.postInfoToServerSynchronously(ServerUrls::fill(row, values), status, body);
            return status == 200 && !info.getJsonParseResultFromHttpServer(body);
        };

        // Values are listed in the order of the row's template, which differs between rows: the id
        // "c1" comes last when adding, but second when updating and deleting.
        QVERIFY(send(ServerUrls::addCalendarUrl(), {me, "2026-03-09 10:00", "INBOX-uid-1", "a & b", "0", "c1"}));
        QVERIFY(send(ServerUrls::updateCalendarUrl(), {me, "c1", "new text", "1", "2026-03-10", "m", "17"}));
        QVERIFY(send(ServerUrls::calendarListUrl(), {me}));
        const QJsonObject appointment =
            QJsonDocument::fromJson(body).object().value("calendarList").toArray().at(0).toObject();
        QCOMPARE(appointment.value("content").toString(), QString("new text"));
        QCOMPARE(appointment.value("mailId").toString(), QString("m"));
        QVERIFY(send(ServerUrls::deleteCalendarUrl(), {me, "c1"}));
        // The second deletion of the same id must be refused, which proves that the first one
        // removed the entry.
        QVERIFY(!send(ServerUrls::deleteCalendarUrl(), {me, "c1"}));

        QVERIFY(send(ServerUrls::addFriendUrl(), {me, "Nick Name", "friend@tavix.test"}));
        // The server assigns this id. Updating and deleting the friend need it, and both take it
        // before the account, unlike the calendar rows.
        const QString dataId = info.getResultFromJsonByKey(body, "dataId");
        QVERIFY(!dataId.isEmpty());
        QVERIFY(send(ServerUrls::updateFriendUrl(), {dataId, me, "Nick 2", "friend@tavix.test"}));
        QVERIFY(send(ServerUrls::selectFriendUrl(), {me}));
        QVERIFY(body.contains("Nick 2"));
        QVERIFY(send(ServerUrls::deleteFriendUrl(), {dataId, me}));

        QVERIFY(!send(ServerUrls::selectBlacklistUrl(), {me}));   // empty blacklist: refused
        QVERIFY(send(ServerUrls::updateBlacklistUrl(), {me, "spam@tavix.test", "1"}));
        QVERIFY(!info.getResultFromJsonByOneKey(body));
        QVERIFY(send(ServerUrls::selectBlacklistUrl(), {me}));
        QVERIFY(body.contains("spam@tavix.test"));

        QVERIFY(send(ServerUrls::lockMailUrl(), {me, "att_f.brelmond"}));
        QVERIFY(send(ServerUrls::lockMailListUrl(), {me}));
        QVERIFY(body.contains("att_f.brelmond"));
        QVERIFY(send(ServerUrls::unlockMailUrl(), {me, "att_f.brelmond"}));

        // The same question is asked before and after a code is set, so the answer has to follow
        // the stored state.
        QVERIFY(!send(ServerUrls::isHaveSafeCodeUrl(), {me}));
        QVERIFY(send(ServerUrls::setUserSafeCodeUrl(), {me, "1357"}));
        QVERIFY(send(ServerUrls::isHaveSafeCodeUrl(), {me}));
        QVERIFY(!send(ServerUrls::validSafeCodeUrl(), {me, "1358"}));

        QVERIFY(send(ServerUrls::getValidateCodeUrl(), {"+86 138", "lang_EN"}));
        // The code is looked up in the state of the fake under the exact text sent. Had the plus
        // or the blank been altered on the way, the lookup would give an empty string and the size
        // check would fail.
        const QString code =
            fakes::accountState().value("validateCodes").toObject().value("+86 138").toString();
        QCOMPARE(code.size(), 6);
        QVERIFY(send(ServerUrls::validateUserUrl(), {"1", "+86 138", code, me}));

        QVERIFY(send(ServerUrls::setGoogleTokenUrl(), {me, "sealed-token"}));
        QVERIFY(send(ServerUrls::googleTokenUrl(), {me}));
        QCOMPARE(info.getResultFromJsonByKey(body, "token"), QString("sealed-token"));

        // Adds the keys and the time to the account already used above; the login row returns
        // them.
        QVERIFY(fakes::accountSeed(QJsonObject{
            {me, QJsonObject{{"publicKey", "cHVi"}, {"privateKey", "cHJpdg=="}, {"time", 1700000000123.0}}}}));
        QVERIFY(send(ServerUrls::userLoginUrl(), {"SN 123", me}));
        // The time is a JSON number too large for 32 bits. It must come back as its plain digits,
        // neither truncated nor in exponent form.
        QCOMPARE(info.getResultFromJsonByKey(body, "time"), QString("1700000000123"));
        const QString seconds = QStringLiteral("1700000000");
        // The password is the MD5 of the first N digits of the time in seconds, N being the day of
        // the year. On 3 January that is "170"; from 10 January on it is all ten digits, since
        // left() returns the whole string when N exceeds its length.
        const QString password = getUserAccountInfo::getMd5Hex(seconds.left(QDate::currentDate().dayOfYear()));
        QVERIFY(send(ServerUrls::getTokenUrl(), {me, password, "1.0.0"}));
        QVERIFY(!info.getResultFromJsonByKey(body, "token").isEmpty());
        QVERIFY(!send(ServerUrls::getTokenUrl(), {me, "wrong", "1.0.0"}));

        QVERIFY(send(ServerUrls::mailSendStatisticUrl(), {"x@tavix.test"}));

        // No request was refused for its parameters, and every row was used.
        QSet<QString> used;
        // Each recorded request is reduced to its endpoint and its first query parameter, joined
        // by a bar, which is the form the search over the table below expects.
        for (const QJsonValue& v : fakes::accountRequests()) {
            const QJsonObject r = v.toObject();
            used.insert(r.value("endpoint").toString() + "|" + r.value("rawQuery").toString().section('&', 0, 0));
        }
        for (const ServerUrls::Row& row : ServerUrls::rows()) {
            // For a template of the form x.action?op=get&a=..., endpoint is "x.action" and first
            // is "op=get". An op parameter must match too, because it tells apart rows with a
            // common endpoint; any other first parameter holds a varying value, so there the
            // endpoint alone decides.
            const QString tpl = QLatin1String(row.pathTemplate);
            const QString endpoint = tpl.section('?', 0, 0);
            const QString first = tpl.section('?', 1).section('&', 0, 0);
            bool found = false;
            for (const QString& u : qAsConst(used))
                if (u.startsWith(endpoint + "|") && (!first.startsWith("op=") || u.endsWith(first)))
                    found = true;
            QVERIFY2(found, row.name);
        }
    }

    void rowParametersChecked()
    {
        // The fake refuses a request whose parameters differ from the row,
        // which is what makes everyRowIsSpoken meaningful.
        getUserAccountInfo info;
        int status = 0;
        QByteArray body;
        // The URL is written by hand, because it has to repeat a parameter, which filling a row
        // from the table is not meant to produce. The refusal arrives with status 200 and its
        // reason in returnValue.
        info.postInfoToServerSynchronously(
            fakes::accountBase() + "lockMailManager/validSafeCode?userMail=a@b&safeCode=1&safeCode=2", status, body);
        QCOMPARE(status, 200);
        QVERIFY(info.getJsonParseResultFromHttpServer(body));
        QVERIFY(returnValueOf(body).contains("twice"));
        info.postInfoToServerSynchronously(fakes::accountBase() + "lockMailManager/validSafeCode?userMail=a@b&safeCode=1&x=2",
                                           status, body);
        QVERIFY(returnValueOf(body).contains("expected"));
    }

    void refreshTokenStore_data()
    {
        QTest::addColumn<QJsonObject>("override");
        QTest::addColumn<int>("counterBefore");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("counterAfter");
        QTest::addColumn<bool>("stored");
        // The counter counts retries, not requests, and retrying stops when it reaches 10. From 0
        // that makes one first attempt plus ten retries: 11 requests and a final counter of 10.
        const QJsonObject always500{{"status", 500}};
        QTest::newRow("first succeeds") << QJsonObject() << 0 << 1 << 0 << true;
        QTest::newRow("always 500") << always500 << 0 << 11 << 10 << false;
        QTest::newRow("always refused")
            << QJsonObject{{"json", QJsonObject{{"isSuccess", true}}}} << 0 << 11 << 10 << false;
        // This reply carries status 200, so the decision to retry cannot rest on the status alone.
        QTest::newRow("always cut off") << QJsonObject{{"cutOff", true}} << 0 << 11 << 10 << false;
        // Three failures raise the counter to 3, and the fourth request succeeds. Success leaves
        // the counter where it is.
        QTest::newRow("success at third retry")
            << QJsonObject{{"status", 500}, {"times", 3}} << 0 << 4 << 3 << true;
        // With the limit already reached the first attempt is still made, but no retry follows.
        QTest::newRow("counter at 10") << always500 << 10 << 1 << 10 << false;
        // Two retries are left, so there are 1 + 2 = 3 requests while the counter goes from 8 to
        // 10.
        QTest::newRow("counter at 8") << always500 << 8 << 3 << 10 << false;
    }

    void refreshTokenStore()
    {
        QFETCH(QJsonObject, override);
        QFETCH(int, counterBefore);
        QFETCH(int, requests);
        QFETCH(int, counterAfter);
        QFETCH(bool, stored);
        if (!override.isEmpty()) {
            override.insert("endpoint", "setGoogleToken.action");
            QVERIFY(fakes::accountOverride(override));
        }
        const QString account = QStringLiteral("gmail.user@gmail.com");
        const QString token = QStringLiteral("1//0refresh+token/with=chars");
        getUserAccountInfo info;
        QCOMPARE(info.setTokenRetryCount, 0);
        info.setTokenRetryCount = counterBefore;
        // Blocks until the last retry has ended, so the counter and the recorded requests are
        // final afterwards.
        info.setRefreshTokenToServer(account, token);
        QCOMPARE(info.setTokenRetryCount, counterAfter);

        const QJsonArray sent = requestsTo("setGoogleToken.action");
        QCOMPARE(sent.size(), requests);
        const QString first = sent[0].toObject().value("rawQuery").toString();
        for (const QJsonValue& v : sent)
            QCOMPARE(v.toObject().value("rawQuery").toString(), first);   // same sealed token every time
        const auto params = paramsOf(sent[0]);
        QCOMPARE(params.size(), 2);
        QCOMPARE(params[0].second, account);
        // The token must not travel in plain form, yet the server's copy has to be enough to
        // recover it.
        QVERIFY(params[1].second != token);
        QCOMPARE(getUserAccountInfo::decryptSettingValue(params[1].second), token);

        const QString kept = fakes::accountState().value("accounts").toObject().value(account).toObject()
                                 .value("googleToken").toString();
        // One comparison serves both outcomes: when no request succeeded, the fake holds no token,
        // kept is empty and differs from the value sent.
        QCOMPARE(kept == params[1].second, stored);
    }

    void refreshTokenStoreUnreachable()
    {
        // A closed port leaves no record of requests, so the counter is the evidence for the ten
        // retries.
        loadIni(refusedBase());
        getUserAccountInfo info;
        info.setRefreshTokenToServer("gmail.user@gmail.com", "rt");
        QCOMPARE(info.setTokenRetryCount, 10);
        // The counter is never reset: a second call makes one attempt only.
        info.setRefreshTokenToServer("gmail.user@gmail.com", "rt");
        QCOMPARE(info.setTokenRetryCount, 10);
    }

    // The owner of the object may go away while a request waits (a dialog
    // closed meanwhile): the retries stop instead of touching freed memory.
    void ownerDeletedDuringWait()
    {
        // The reply is held back for 600 ms and the object is deleted after 200 ms, well inside
        // the wait. Status 500 would normally cause a retry.
        QVERIFY(fakes::accountOverride(
            QJsonObject{{"endpoint", "setGoogleToken.action"}, {"status", 500}, {"delayMs", 600}}));
        QPointer<getUserAccountInfo> info = new getUserAccountInfo;
        // The timer can fire only because the waiting request runs an event loop of its own. The
        // object is thus destroyed while its method is still on the stack, and that method must
        // not use any member afterwards.
        QTimer::singleShot(200, [&info]() { delete info.data(); });
        info->setRefreshTokenToServer("gmail.user@gmail.com", "rt");
        QVERIFY(info.isNull());
        // Waits longer than the 600 ms delay, so that a retry started by mistake would have
        // reached the fake before the count is taken.
        QTest::qWait(800);
        QCOMPARE(requestsTo("setGoogleToken.action").size(), 1);
    }

    void refreshTokenFetch_data()
    {
        QTest::addColumn<bool>("serverHasToken");
        QTest::addColumn<QJsonObject>("override");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("columnReplaced");
        QTest::newRow("token") << true << QJsonObject() << "plain refresh token" << true;
        QTest::newRow("no token") << false << QJsonObject() << "" << false;
        QTest::newRow("500") << true << QJsonObject{{"status", 500}} << "" << false;
        // The number 12 is stored in the local column as the text "12", but it does not decrypt to
        // a token, so the result is empty although the column was replaced.
        QTest::newRow("token as number")
            << false << QJsonObject{{"json", QJsonObject{{"isSuccess", false}, {"token", 12}}}} << "" << true;
    }

    void refreshTokenFetch()
    {
        QFETCH(bool, serverHasToken);
        QFETCH(QJsonObject, override);
        QFETCH(QString, expected);
        QFETCH(bool, columnReplaced);
        const QString account = QStringLiteral("fetch.user@gmail.com");
        operateDB db;
        QVERIFY(db.createAccountStore(account, true));
        // Clears what creating the store may have put there, so the row inserted next is the only
        // one. Its value "old" shows later whether the column was touched.
        QVERIFY(db.executeSqlQueryAction(account, "DELETE FROM settingInfoTable", "test"));
        QVERIFY(db.executeSqlQueryAction(account,
                                         "INSERT INTO settingInfoTable (mailaddress, refreshtoken) VALUES (?, ?)",
                                         "test", {account, "old"}));
        const QString sealed = getUserAccountInfo::encryptSettingValue("plain refresh token");
        if (serverHasToken)
            QVERIFY(fakes::accountSeed(QJsonObject{{account, QJsonObject{{"googleToken", sealed}}}}));
        if (!override.isEmpty()) {
            override.insert("endpoint", "googleToken.action");
            QVERIFY(fakes::accountOverride(override));
        }

        getUserAccountInfo info;
        QCOMPARE(info.getRefreshTokenFromServer(account), expected);
        // The local column holds the sealed text as the server sent it; decryption applies to the
        // returned value only.
        const QString column = db.getVariantFromLocalDB(account, settingTableName, "refreshtoken").toString();
        if (!columnReplaced)
            QCOMPARE(column, QString("old"));
        else if (serverHasToken)
            QCOMPARE(column, sealed);
        else
            QCOMPARE(column, QString("12"));
        // A fetch is not repeated after a failure, unlike the store.
        QCOMPARE(requestsTo("googleToken.action").size(), 1);
    }

    void sendStatistic()
    {
        getUserAccountInfo info;
        {
            // The inner block ends this capture before the next one begins, since both write to
            // the same list and each restores the handler it replaced.
            LogCapture log;
            info.sendRequestAfterSendMailSuccess("a@tavix.test,b@tavix.test");
            QCOMPARE(log.all(), QStringList{"send statistics success!"});
        }
        QCOMPARE(fakes::accountState().value("sendStatistics").toArray(),
                 QJsonArray{"a@tavix.test,b@tavix.test"});

        loadIni(refusedBase());
        LogCapture log;
        info.sendRequestAfterSendMailSuccess("a@tavix.test");
        QCOMPARE(log.all().size(), 1);
        QVERIFY(log.all().first().startsWith("send statistics failed:"));
        // Some reason must follow the prefix; the bare prefix would fail this check.
        QVERIFY(log.all().first().size() > int(strlen("send statistics failed:")));
    }

    // A realistic run of the secret-carrying rows, failures included, through
    // the real log file: none of the secrets may appear in it.
    void logHoldsNoSecret()
    {
        const QString account = QStringLiteral("secret.user@gmail.com");
        const QString refreshToken = QStringLiteral("1//RefreshSecretXyZ");
        const QString safeCode = QStringLiteral("9753");
        const QString smsCode = QStringLiteral("864209");
        const QString passwordDigest = QStringLiteral("d47674ac2c7e54972b55dccb0338e717");

        // The application's own handler writes the log file here, so LogCapture cannot be used in
        // this test.
        qInstallMessageHandler(outputMessage);
        // Two failures followed by a success take the store through its error path and its normal
        // path.
        QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "setGoogleToken.action"}, {"status", 500}, {"times", 2}}));
        QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "lockMailManager/validSafeCode"}, {"status", 500}, {"times", 1}}));
        QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "token/getToken"}, {"body", "<html>oops</html>"}}));

        getUserAccountInfo info;
        info.setRefreshTokenToServer(account, refreshToken);
        int status = 0;
        QByteArray body;
        // The override for the safe-code check works once, so the first pass logs a failed request
        // and the second an ordinary one.
        for (int i = 0; i < 2; ++i) {
            info.getInfoFromServerSynchronously(ServerUrls::fill(ServerUrls::setUserSafeCodeUrl(), {account, safeCode}),
                                                status, body);
            info.getInfoFromServerSynchronously(ServerUrls::fill(ServerUrls::validSafeCodeUrl(), {account, safeCode}),
                                                status, body);
            info.getJsonParseResultFromHttpServer(body);
        }
        info.getInfoFromServerSynchronously(ServerUrls::fill(ServerUrls::validateUserUrl(), {"0", account, smsCode, account}),
                                            status, body);
        info.getJsonParseResultFromHttpServer(body);
        info.getInfoFromServerSynchronously(ServerUrls::fill(ServerUrls::getTokenUrl(), {account, passwordDigest, "1.0"}),
                                            status, body);
        info.getJsonParseResultFromHttpServer(body);
        info.getResultFromJsonByOneKey(body);
        info.getRefreshTokenFromServer(account);
        // Puts Qt's default handler back before the file is read.
        qInstallMessageHandler(nullptr);

        QFile f(logFilePath(QDate::currentDate()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The checks that follow first show that the file really holds this run, as an empty log
        // would contain no secret either. Of the nine requests demanded, six are the direct calls
        // above: four in the loop and two after it. The rest must come from storing and fetching
        // the refresh token.
        const QString log = QString::fromUtf8(f.readAll());
        // The flow was logged: the requests, the parse failures.
        QVERIFY(log.count("getInfoFromServerSynchronously url : ") >= 9);
        QVERIFY(log.contains("parse json error,source:"));
        QVERIFY(log.contains("Internal Server Error"));
        QVERIFY(log.contains(account));
        const QString sealed = getUserAccountInfo::encryptSettingValue(refreshToken);
        // An empty string is found in every text, so it would make the search below fail for the
        // wrong reason.
        QVERIFY(!sealed.isEmpty());
        // The encoded forms matter because the values are sent inside URLs: the token would show
        // up there as 1%2F%2F..., which a search for the plain text misses.
        for (const QString& secret : {refreshToken, safeCode, smsCode, passwordDigest, sealed,
                                      QString::fromLatin1(QUrl::toPercentEncoding(refreshToken)),
                                      QString::fromLatin1(QUrl::toPercentEncoding(sealed))})
            QVERIFY2(!log.contains(secret), qPrintable("secret in the log: " + secret));
    }
};

// The tests need an event loop for the network but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestAccountServer)
#include "tst_accountServer.moc"
