// The four security-code requests against the account-server fake over
// HTTPS: how each reply is judged, what reaches the server, and the masked
// binding account.

#include "securityCodeTestSupport.h"

#include "common/fakeRequests.h"
#include "common/logCapture.h"

#include "public/getUserAccountInfo.h"
#include "securityCode/securityCodeState.h"

#include <QtTest>

using securityCode::Outcome;
using namespace securityCodeTest;

// Drives the four requests through send() against the fake account server, with tables that pair a
// reply with the Outcome it must give, or a request with the parameters the server must have
// recorded. The fixture sets up the data folder, server address and account once; init() then
// resets the fake before each test function and table row, so neither overrides nor recorded
// requests carry over. Outcome is declared a metatype because the tables hold it as a column,
// while a Request travels as int and is cast back.
Q_DECLARE_METATYPE(Outcome)

namespace {

enum Request { GetCode, CheckCode, SetCode, Validate };

// The same string selects the endpoint to override, filters the recorded requests and prefixes the
// row names of replyTable, so it has to match the path the request really uses.
const char* endpointOf(Request r)
{
    switch (r) {
    case GetCode: return "sms/getValidate";
    case CheckCode: return "sms/validateUser";
    case SetCode: return "lockMailManager/setUserSafeCode";
    case Validate: return "lockMailManager/validSafeCode";
    }
    return "";
}

// The arguments are fixed, and parametersReachTheServer_data() spells them out again in its
// expected lists: changing a value here means changing it there. The false for CheckCode is what
// arrives as isSetMailOrPhone=0.
Outcome send(Request r)
{
    switch (r) {
    case GetCode: return securityCode::requestVerificationCode(QStringLiteral("13812345678"));
    case CheckCode: return securityCode::checkVerificationCode(false, QStringLiteral("13812345678"),
                                                               QStringLiteral("402913"), kAccount);
    case SetCode: return securityCode::setSecurityCode(kAccount, QStringLiteral("7315"));
    case Validate: return securityCode::validateSecurityCode(kAccount, QStringLiteral("7315"));
    }
    return Outcome::Unreachable;
}

} // namespace

class tst_SecurityCodeRequests : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // accountPort() is empty when the info file cannot be read or holds no positive port.
        QVERIFY2(!fakes::accountPort().isEmpty(), "run through ctest: the fake's info file is missing");
        // Compares the pid the fake reports with the one in the info file. Requests are counted
        // below, so a fake belonging to another build would spoil the counts.
        QVERIFY(fakes::accountIsOwn());
        appDataPath = dir.path();
        QVERIFY(useServer(dir.path()));
        QVERIFY(freshAccount());
    }

    // Without this, parametersReachTheServer could not expect exactly one recorded request, and
    // fakeServerJudges would meet the last override of replyTable.
    void init() { QVERIFY(fakes::accountReset()); }

    // Success, a refusal, or a failure of transport or protocol, for every
    // request. The security-code check alone wants an explicit yes.
    void replyTable_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<Outcome>("expected");

        // isSuccess reads inverted: false, 0, "false" and "0" mean success, true and 1 a refusal.
        // A missing or null isSuccess is where the columns part: general, for the first three
        // requests, expects Success, validation expects Unreadable. A true returnValue refuses
        // even beside isSuccess false, and status 500 outweighs a favourable body.
        const struct {
            const char* name;
            QJsonObject reply;
            Outcome general;
            Outcome validation;
        } replies[] = {
            {"{}", {{"json", QJsonObject()}}, Outcome::Success, Outcome::Unreadable},
            {"unrelated object", {{"json", QJsonObject{{"status", "ok"}}}}, Outcome::Success, Outcome::Unreadable},
            {"isSuccess false", {{"json", QJsonObject{{"isSuccess", false}}}}, Outcome::Success, Outcome::Success},
            {"isSuccess 0", {{"json", QJsonObject{{"isSuccess", 0}}}}, Outcome::Success, Outcome::Success},
            {"isSuccess \"false\"", {{"json", QJsonObject{{"isSuccess", "false"}}}}, Outcome::Success, Outcome::Success},
            {"isSuccess \"0\"", {{"json", QJsonObject{{"isSuccess", "0"}}}}, Outcome::Success, Outcome::Success},
            {"isSuccess null", {{"json", QJsonObject{{"isSuccess", QJsonValue::Null}}}}, Outcome::Success,
             Outcome::Unreadable},
            {"isSuccess true", {{"json", QJsonObject{{"isSuccess", true}}}}, Outcome::Refused, Outcome::Refused},
            {"isSuccess 1", {{"json", QJsonObject{{"isSuccess", 1}}}}, Outcome::Refused, Outcome::Refused},
            {"returnValue true", {{"json", QJsonObject{{"isSuccess", false}, {"returnValue", true}}}},
             Outcome::Refused, Outcome::Refused},
            {"JSON array", {{"body", "[false]"}}, Outcome::Unreadable, Outcome::Unreadable},
            {"not JSON", {{"body", "<html>busy</html>"}}, Outcome::Unreadable, Outcome::Unreadable},
            {"status 500", {{"status", 500}}, Outcome::Unreachable, Outcome::Unreachable},
            {"status 500 with a yes", {{"status", 500}, {"json", QJsonObject{{"isSuccess", false}}}},
             Outcome::Unreachable, Outcome::Unreachable},
            {"no reply", {{"drop", true}}, Outcome::Unreachable, Outcome::Unreachable},
        };
        // 15 replies for 4 requests give 60 rows, named like "sms/getValidate: status 500".
        for (Request r : {GetCode, CheckCode, SetCode, Validate})
            for (const auto& reply : replies)
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(endpointOf(r), reply.name)))
                    << int(r) << reply.reply << (r == Validate ? reply.validation : reply.general);
    }

    void replyTable()
    {
        QFETCH(int, request);
        QFETCH(QJsonObject, reply);
        QFETCH(Outcome, expected);
        const Request r = Request(request);
        // The table's reply names no endpoint, so one row can serve all four requests; it is
        // filled in here before the object goes out as the override.
        reply.insert("endpoint", endpointOf(r));
        QVERIFY(fakes::accountOverride(reply));

        QCOMPARE(send(r), expected);
        // Unreachable is also what a request gives that never got to the fake, so the rows
        // expecting it prove something only if the fake recorded the call.
        QVERIFY(!requestsTo(endpointOf(r)).isEmpty());
    }

    // Without overrides the fake behaves as the server: a wrong code is a
    // refusal, the stored one is accepted; a dead server is no refusal.
    void fakeServerJudges()
    {
        QVERIFY(fakes::accountSeed(QJsonObject{{kAccount, QJsonObject{{"safeCode", "7315"}}}}));
        QCOMPARE(securityCode::validateSecurityCode(kAccount, "7315"), Outcome::Success);
        QCOMPARE(securityCode::validateSecurityCode(kAccount, "7316"), Outcome::Refused);
        // No code was requested since the reset, so there is none that "000000" could match.
        QCOMPARE(securityCode::checkVerificationCode(true, "13812345678", "000000", kAccount), Outcome::Refused);

        QVERIFY(useServer(dir.path(), true));
        QCOMPARE(securityCode::validateSecurityCode(kAccount, "7315"), Outcome::Unreachable);
        // init() resets the fake but not the address the program uses, so the live server has to
        // be put back for the tests that follow.
        QVERIFY(useServer(dir.path()));
    }

    // Each value arrives as one parameter, in the row's order; the language
    // follows the user's choice.
    void parametersReachTheServer_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("expected");   // name=value, in order
        QTest::newRow("code, Chinese") << int(GetCode) << "lang_CH"
                                       << QStringList{"phoneNumberOrMail=13812345678", "language=cn"};
        QTest::newRow("code, English") << int(GetCode) << "lang_EN"
                                       << QStringList{"phoneNumberOrMail=13812345678", "language=en"};
        QTest::newRow("check") << int(CheckCode) << "lang_CH"
                               << QStringList{"isSetMailOrPhone=0", "phoneNumberOrMail=13812345678",
                                              "validateCode=402913", "userMail=" + kAccount};
        QTest::newRow("set") << int(SetCode) << "lang_CH" << QStringList{"userMail=" + kAccount, "safeCode=7315"};
        QTest::newRow("validate") << int(Validate) << "lang_CH"
                                  << QStringList{"userMail=" + kAccount, "safeCode=7315"};
    }

    void parametersReachTheServer()
    {
        QFETCH(int, request);
        QFETCH(QString, language);
        QFETCH(QStringList, expected);
        // Has to come before send(), as the language parameter of GetCode depends on the saved
        // choice.
        getUserAccountInfo::saveUserLanguage(language);
        send(Request(request));
        const QJsonArray recorded = requestsTo(endpointOf(Request(request)));
        // Also guards the first() calls below: QCOMPARE leaves the function on a mismatch, so they
        // never run on an empty array.
        QCOMPARE(recorded.size(), 1);
        QStringList got;
        // Each parameter is recorded as a [name, value] pair. An array keeps order and duplicates,
        // which a JSON object would lose.
        for (const QJsonValue& p : recorded.first().toObject().value("params").toArray())
            got << p.toArray().at(0).toString() + "=" + p.toArray().at(1).toString();
        QCOMPARE(got, expected);
        QCOMPARE(recorded.first().toObject().value("method").toString(), QStringLiteral("POST"));
        // The request is a POST, yet its values do not travel in the body.
        QCOMPARE(recorded.first().toObject().value("bodyLength").toInt(), 0);
    }

    // A binding that needs quoting reaches the server whole; the reset
    // request says so with "1".
    void resetCheckCarriesTheBindingWhole()
    {
        // Unquoted, the & would split the value and leave "c=d@ex ample.org" as a fifth parameter,
        // and the + could be read as a space. The count of 4 and the comparison of the whole value
        // catch these.
        const QString binding = QStringLiteral("a+b&c=d@ex ample.org");
        securityCode::checkVerificationCode(true, binding, "123456", kAccount);
        const QJsonArray recorded = requestsTo("sms/validateUser");
        QCOMPARE(recorded.size(), 1);
        const QJsonArray params = recorded.first().toObject().value("params").toArray();
        QCOMPARE(params.size(), 4);
        QCOMPARE(params.at(0).toArray().at(1).toString(), QStringLiteral("1"));
        QCOMPARE(params.at(1).toArray().at(1).toString(), binding);
    }

    void mask_data()
    {
        QTest::addColumn<QString>("binding");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        using M = securityCode::MaskedBinding;
        QTest::newRow("empty") << "" << int(M::None) << "";
        // Three leading characters, six stars and the last two: 138, ******, 78. The stars do not
        // follow the length, and for "12" both ends are the whole number, so it shows twice.
        QTest::newRow("eleven-digit phone") << "13812345678" << int(M::Phone) << "138******78";
        QTest::newRow("short phone") << "12" << int(M::Phone) << "12******12";
        QTest::newRow("mail") << "carla.moss@example.org" << int(M::Mail) << "car***@example.org";
        // The three characters kept are counted over the whole address, not the local part: "cm@"
        // takes in the at sign, then come three stars and everything from the at sign on, which
        // therefore appears twice.
        QTest::newRow("two-letter local part") << "cm@example.org" << int(M::Mail) << "cm@***@example.org";
        QTest::newRow("at sign first") << "@example.org" << int(M::Mail) << "@ex***@example.org";
    }

    void mask()
    {
        QFETCH(QString, binding);
        QFETCH(int, kind);
        QFETCH(QString, shown);
        const securityCode::MaskedBinding m = securityCode::maskBindingAccount(binding);
        QCOMPARE(int(m.kind), kind);
        QCOMPARE(m.shown, shown);
    }
};

// The requests need an application object for Qt's network classes and event loop, but no GUI.
QTEST_GUILESS_MAIN(tst_SecurityCodeRequests)
#include "tst_securityCodeRequests.moc"
