// The account-server client's reply rules, JSON readers, endpoint table and
// log redaction: everything that needs no server.

#include "common/logCapture.h"

#include "public/ServerUrls.h"
#include "public/getUserAccountInfo.h"
#include "public/installSettings.h"
#include "public/redact.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

// Checks the parts of the account-server client that work on plain text, using literal replies and
// a temporary settings file instead of a connection. Qt Test runs initTestCase once before the
// other slots. It loads the host that the endpoint table then builds its URLs on. Each slot with a
// partner ending in _data runs once per row of that partner, and fetches its columns by name and
// type, so a renamed column must change in both. The two loops over the endpoint table work on the
// live rows, so a new row is covered once the pinned counts are updated.
class TestServerOffline : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    // Must end in a slash, because templates such as setGoogleToken.action are appended to it
    // directly.
    const QString base = QStringLiteral("https://127.0.0.1:10443/MailServer/");

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString ini = dir.filePath("installation.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Hosts]\nAccountServer=" + base.toUtf8() + "\n[Keys]\nSettingKey=k3y!Tvx8\n");
        // Closing flushes the buffered text to disk. The loader opens the file by path and could
        // otherwise read an empty one.
        f.close();
        InstallSettings::loadFromFile(ini);
        // The URL has to come back character for character, since later tests compare complete
        // URLs against base.
        QCOMPARE(ServerUrls::accountServerBaseUrl(), base);
    }

    // The first result is true for a truthy isSuccess, a truthy returnValue, or a body that is not
    // a JSON object. The second is true only for a truthy isSuccess. So {"returnValue":"refused"}
    // gives true and false, while {} gives false and false.
    void replyRule_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("failed");       // getJsonParseResultFromHttpServer
        QTest::addColumn<bool>("isSuccess");    // getResultFromJsonByOneKey
        QTest::addColumn<bool>("notJson");      // both log the body

        QTest::newRow("isSuccess false") << QByteArray(R"({"isSuccess":false})") << false << false << false;
        QTest::newRow("empty object") << QByteArray("{}") << false << false << false;
        QTest::newRow("isSuccess true") << QByteArray(R"({"isSuccess":true})") << true << true << false;
        QTest::newRow("returnValue true") << QByteArray(R"({"isSuccess":false,"returnValue":true})") << true << false
                                          << false;
        QTest::newRow("returnValue text") << QByteArray(R"({"returnValue":"refused"})") << true << false << false;
        QTest::newRow("returnValue 0") << QByteArray(R"({"isSuccess":false,"returnValue":0})") << false << false
                                       << false;
        // Text counts as false when it is empty, "0", or "false" in any mix of case. Other text
        // counts as true, even "no".
        QTest::newRow("string false") << QByteArray(R"({"isSuccess":"false"})") << false << false << false;
        QTest::newRow("string FALSE") << QByteArray(R"({"isSuccess":"FaLsE"})") << false << false << false;
        QTest::newRow("string 0") << QByteArray(R"({"isSuccess":"0"})") << false << false << false;
        QTest::newRow("string empty") << QByteArray(R"({"isSuccess":""})") << false << false << false;
        QTest::newRow("string true") << QByteArray(R"({"isSuccess":"true"})") << true << true << false;
        QTest::newRow("string other") << QByteArray(R"({"isSuccess":"no"})") << true << true << false;
        QTest::newRow("number 1") << QByteArray(R"({"isSuccess":1})") << true << true << false;
        // Any non-zero number is true. Cutting -0.5 down to an integer first would give 0 and turn
        // this row false.
        QTest::newRow("number -0.5") << QByteArray(R"({"isSuccess":-0.5})") << true << true << false;
        QTest::newRow("number 0") << QByteArray(R"({"isSuccess":0})") << false << false << false;
        QTest::newRow("null") << QByteArray(R"({"isSuccess":null})") << false << false << false;
        // Arrays and objects have no truth value of their own, so they read as false whatever they
        // contain, just like null.
        QTest::newRow("array value") << QByteArray(R"({"isSuccess":[true]})") << false << false << false;
        QTest::newRow("object value") << QByteArray(R"({"isSuccess":{"a":1}})") << false << false << false;
        // An array is valid JSON, so nothing is logged, but it has no top-level keys. The
        // isSuccess inside its element is not looked up.
        QTest::newRow("array document") << QByteArray(R"([{"isSuccess":false}])") << true << false << false;
        QTest::newRow("html page") << QByteArray("<html><body>Service Unavailable</body></html>") << true << false
                                   << true;
        QTest::newRow("error text") << QByteArray("Connection refused") << true << false << true;
        // An empty body is a parse error like an HTML page, not an empty object, so it is logged
        // by both calls.
        QTest::newRow("empty body") << QByteArray() << true << false << true;
    }

    void replyRule()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, failed);
        QFETCH(bool, isSuccess);
        QFETCH(bool, notJson);
        getUserAccountInfo info;
        LogCapture log;
        QCOMPARE(info.getJsonParseResultFromHttpServer(body), failed);
        QCOMPARE(info.getResultFromJsonByOneKey(body), isSuccess);

        // The two prefixes differ right after "error", so neither matches the other's message and
        // each call is counted separately.
        const QStringList first = log.startingWith(QStringLiteral("parse json error,source:"));
        const QStringList second = log.startingWith(QStringLiteral("parse json error by one key,source:"));
        QCOMPARE(first.size(), notJson ? 1 : 0);
        QCOMPARE(second.size(), notJson ? 1 : 0);
        // The size checks above leave the function on a mismatch, so first() is never called on an
        // empty list here.
        if (notJson) {
            QVERIFY(first.first().endsWith(QString::fromUtf8(body)));
            QVERIFY(second.first().endsWith(QString::fromUtf8(body)));
        }
        // The total rules out further messages under some other prefix: two for an unparsable
        // body, none for anything that parses.
        QCOMPARE(log.all().size(), notJson ? 2 : 0);
    }

    void valueByKey_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("string") << QByteArray(R"({"token":"a+b/c="})") << QByteArray("token") << "a+b/c=";
        QTest::newRow("number") << QByteArray(R"({"token":12})") << QByteArray("token") << "12";
        QTest::newRow("fraction") << QByteArray(R"({"token":1.25})") << QByteArray("token") << "1.25";
        // This value is beyond 32 bits and must appear with all its digits, not rounded or in
        // exponent form.
        QTest::newRow("millisecond time") << QByteArray(R"({"time":1700000000123})") << QByteArray("time")
                                          << "1700000000123";
        QTest::newRow("negative") << QByteArray(R"({"n":-3})") << QByteArray("n") << "-3";
        QTest::newRow("boolean") << QByteArray(R"({"token":true})") << QByteArray("token") << "true";
        QTest::newRow("false") << QByteArray(R"({"token":false})") << QByteArray("token") << "false";
        QTest::newRow("null") << QByteArray(R"({"token":null})") << QByteArray("token") << "";
        QTest::newRow("array") << QByteArray(R"({"token":["x"]})") << QByteArray("token") << "";
        QTest::newRow("object") << QByteArray(R"({"token":{"v":"x"}})") << QByteArray("token") << "";
        // Only the top level is searched, so a token inside "data" is not found.
        QTest::newRow("only nested") << QByteArray(R"({"data":{"token":"x"}})") << QByteArray("token") << "";
        // The whole key must match: "tokens" does not answer for "token".
        QTest::newRow("missing") << QByteArray(R"({"tokens":"x"})") << QByteArray("token") << "";
        QTest::newRow("empty text") << QByteArray() << QByteArray("token") << "";
        QTest::newRow("not JSON") << QByteArray("token=abc") << QByteArray("token") << "";
        QTest::newRow("array document") << QByteArray(R"(["token"])") << QByteArray("token") << "";
        QTest::newRow("unicode") << QByteArray(R"({"name":"\u00fc\u4e2d"})") << QByteArray("name")
                                 << QString::fromUtf8("\u00fc\u4e2d");
    }

    void valueByKey()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, key);
        QFETCH(QString, expected);
        getUserAccountInfo info;
        LogCapture log;
        const QString got = info.getResultFromJsonByKey(json, key);
        QCOMPARE(got, expected);
        // Qt treats null and empty strings as equal, so either one may stand for "no value".
        QCOMPARE(got.isNull() || got.isEmpty(), expected.isEmpty());
        // This reader stays silent even on unparsable text, unlike the two-key reader tested
        // below.
        QVERIFY(log.all().isEmpty());
    }

    // A missing or unsuitable layer gives an empty string without a message; only text that does
    // not parse is logged.
    void valueByTwoKeys_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("logged");
        QTest::newRow("string") << QByteArray(R"({"error":{"message":"bad"}})") << "bad" << false;
        QTest::newRow("number") << QByteArray(R"({"error":{"message":401}})") << "401" << false;
        QTest::newRow("no inner") << QByteArray(R"({"error":{"code":1}})") << "" << false;
        QTest::newRow("no outer") << QByteArray(R"({"message":"bad"})") << "" << false;
        // The outer value is text that happens to equal the inner key. It must not be mistaken for
        // a layer to descend into.
        QTest::newRow("outer not object") << QByteArray(R"({"error":"message"})") << "" << false;
        QTest::newRow("array document") << QByteArray(R"([{"error":{"message":"bad"}}])") << "" << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << "" << true;
    }

    void valueByTwoKeys()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QFETCH(bool, logged);
        getUserAccountInfo info;
        LogCapture log;
        QCOMPARE(info.getResultFromJsonByKeyForTwoLayer(json, "error", "message"), expected);
        QCOMPARE(log.startingWith(QStringLiteral("parse json two layer failed:")).size(), logged ? 1 : 0);
    }

    void fill_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("expected");
        // Delimiters inside a value must be escaped so that they cannot split the query. A space
        // becomes %20 and a literal plus %2B, so the two stay distinct.
        QTest::newRow("delimiters") << "x?a=%1&b=%2" << QStringList{"1&2=3#4+5 6", "/?;,@"}
                                    << "x?a=1%262%3D3%234%2B5%206&b=%2F%3F%3B%2C%40";
        QTest::newRow("UTF-8") << "x?a=%1" << QStringList{QString::fromUtf8("\u00fc\u4e2d")} << "x?a=%C3%BC%E4%B8%AD";
        // Inserted values must not be scanned again. The value %2 is encoded as %252; replacing %2
        // in that result would turn it into B52.
        QTest::newRow("placeholder in value") << "x?a=%1&b=%2" << QStringList{"%2", "B"} << "x?a=%252&b=B";
        // The number is read with all its digits. Taking %10 as %1 followed by a zero would give
        // j=10 instead of j=ten.
        QTest::newRow("ten values")
            << "x?a=%1&j=%10&b=%2" << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}
            << "x?a=1&j=ten&b=2";
        // The %20 in the path looks like placeholder 20 but has to survive, whereas the unfilled
        // %2 in the next row becomes empty.
        QTest::newRow("escape in base") << "https://h/Mail%20Server/p?a=%1" << QStringList{"v"}
                                        << "https://h/Mail%20Server/p?a=v";
        QTest::newRow("missing value") << "x?a=%1&b=%2" << QStringList{"v"} << "x?a=v&b=";
        QTest::newRow("empty value") << "x?a=%1" << QStringList{""} << "x?a=";
        // A percent sign with no digits after it stays as it is in the template, while one inside
        // a value is encoded as %25.
        QTest::newRow("percent sign") << "x?a=%1&p=%" << QStringList{"100%"} << "x?a=100%25&p=%";
    }

    void fill()
    {
        QFETCH(QString, row);
        QFETCH(QStringList, values);
        QFETCH(QString, expected);
        QCOMPARE(ServerUrls::fill(row, values), expected);
    }

    // Each row's declared number of values is the number of its placeholders,
    // and filling a row yields exactly the row's parameters, in order.
    void everyRowFillsItsParameters()
    {
        const auto& rows = ServerUrls::rows();
        // Pinned count: adding or removing an endpoint means changing this number too.
        QCOMPARE(rows.size(), 23);
        QSet<QString> names;
        static const QRegularExpression placeholder(QStringLiteral("%(\\d+)"));
        for (const ServerUrls::Row& r : rows) {
            const QString name = QLatin1String(r.name);
            QVERIFY2(!names.contains(name), r.name);
            names.insert(name);
            const QString tpl = QLatin1String(r.pathTemplate);
            // A set, so a repeated placeholder counts once. The size check and the loop after it
            // together require exactly 1 to N: %1 and %3 with two declared pass the size check but
            // fail at n = 2.
            QSet<int> numbers;
            auto it = placeholder.globalMatch(tpl);
            while (it.hasNext())
                numbers.insert(it.next().captured(1).toInt());
            QCOMPARE(numbers.size(), r.placeholders);
            for (int n = 1; n <= r.placeholders; ++n)
                QVERIFY2(numbers.contains(n), r.name);

            QStringList values;
            // Each value carries its number and the characters that would break a query, for
            // example "v2 &=#+" for %2.
            for (int n = 1; n <= r.placeholders; ++n)
                values << QStringLiteral("v%1 &=#+").arg(n);
            const QUrl url(ServerUrls::fill(base + tpl, values));
            QVERIFY2(url.isValid(), r.name);
            QVERIFY(url.toString().startsWith(base));
            // Parameters of the template and of the filled URL, in order.
            const QUrlQuery tplQuery(tpl.mid(tpl.indexOf(QLatin1Char('?')) + 1));
            // Full decoding on both sides undoes the encoding done by fill, so the values can be
            // compared as plain text.
            const auto expectedItems = tplQuery.queryItems(QUrl::FullyDecoded);
            const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
            // An unescaped & would add an item and an unescaped # would cut off the rest. Equal
            // sizes also keep the index below valid for both lists.
            QCOMPARE(items.size(), expectedItems.size());
            for (int i = 0; i < items.size(); ++i) {
                QCOMPARE(items[i].first, expectedItems[i].first);
                const QString v = expectedItems[i].second;
                // A template value starting with % is a placeholder, and its number tells which
                // value belongs there. Other values are fixed and must come through unchanged.
                if (v.startsWith(QLatin1Char('%')))
                    QCOMPARE(items[i].second, QStringLiteral("v%1 &=#+").arg(v.mid(1).toInt()));
                else
                    QCOMPARE(items[i].second, v);
            }
        }
        // The named accessors return the template with the base in front and its placeholders
        // still unfilled.
        QCOMPARE(ServerUrls::setGoogleTokenUrl(), base + "setGoogleToken.action?userMail_write=%1&token_write=%2");
        QCOMPARE(ServerUrls::isHaveSafeCodeUrl(), base + "lockMailManager/isHaveSafeCode?userMail=%1");
    }

    // Every secret parameter of the endpoint table is masked in a logged URL;
    // the other values stay readable.
    void redactsEverySecretOfTheTable()
    {
        const QSet<QString> secretParameters{"mailPassword", "token_write", "safeCode", "validateCode"};
        int secretsSeen = 0;
        for (const ServerUrls::Row& r : ServerUrls::rows()) {
            QStringList values;
            // The number and row name make each value recognisable in the log text, and the VAL
            // prefix separates it from values fixed in the template.
            for (int n = 1; n <= r.placeholders; ++n)
                values << QStringLiteral("VAL%1x%2").arg(n).arg(QLatin1String(r.name));
            const QString url = ServerUrls::fill(base + QLatin1String(r.pathTemplate), values);
            const QString logged = redactSecrets(url);
            // Items are read from the unmasked URL, so the test knows each original value it has
            // to look for in the masked one.
            const auto items = QUrlQuery(QUrl(url)).queryItems();
            for (const auto& item : items) {
                if (!item.second.startsWith(QLatin1String("VAL")))
                    continue;   // a fixed value such as op=list
                if (secretParameters.contains(item.first)) {
                    ++secretsSeen;
                    QVERIFY2(!logged.contains(item.second), qPrintable(logged));
                    QVERIFY2(logged.contains(item.first + QStringLiteral("=***")), qPrintable(logged));
                } else {
                    QVERIFY2(logged.contains(item.second), qPrintable(item.first + " lost in " + logged));
                }
            }
        }
        // Without this count the loop would also pass if no row had a parameter from the set, for
        // instance after a rename.
        QCOMPARE(secretsSeen, 5);   // validateUser, getToken, setGoogleToken and the two safe-code rows
    }

    void redaction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QStringList>("kept");
        // Masking has to stop at the space after 4711, so that the server's answer stays readable.
        QTest::newRow("Qt error text")
            << "Error transferring https://h/MailServer/lockMailManager/validSafeCode?userMail=a%40b.c&safeCode=4711"
               " - server replied: Internal Server Error"
            << QStringList{"4711"} << QStringList{"userMail=a%40b.c", "server replied: Internal Server Error"};
        QTest::newRow("JSON reply") << R"({"isSuccess":false,"token":"tok-77","privateKey":"TUlJQ","phone":"123"})"
                                    << QStringList{"tok-77", "TUlJQ"} << QStringList{"\"phone\":\"123\""};
        // An unquoted number after a colon and a space is masked as well as quoted text.
        QTest::newRow("JSON number") << R"({"safeCode": 4711, "n": 1})" << QStringList{"4711"}
                                     << QStringList{"\"n\": 1"};
        // The parameter name decides, not the value: refresh_token is kept as the value of
        // grant_type but its own value is masked.
        QTest::newRow("OAuth form") << "grant_type=refresh_token&refresh_token=1//rt&client_secret=cs9&code=c0de"
                                    << QStringList{"1//rt", "cs9", "c0de"} << QStringList{"grant_type=refresh_token"};
        QTest::newRow("other spellings")
            << "smsCode=111111&userPassword=pw22&accessToken=at33&sign=sg44&mailId=m55"
            << QStringList{"111111", "pw22", "at33", "sg44"} << QStringList{"mailId=m55"};
        // There is no equals sign here. The scheme word Bearer stays and only the credential after
        // it goes.
        QTest::newRow("authorization header") << "Authorization: Bearer ya29.abc" << QStringList{"ya29.abc"}
                                              << QStringList{"Authorization: Bearer"};
        // The kept text is the entire input, so any change at all to harmless parameters fails
        // this row.
        QTest::newRow("nothing secret") << "calendarId=9&mailId=INBOX-uid-3&language=en" << QStringList{}
                                        << QStringList{"calendarId=9&mailId=INBOX-uid-3&language=en"};
    }

    void redaction()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, kept);
        const QString out = redactSecrets(text);
        for (const QString& g : gone)
            QVERIFY2(!out.contains(g), qPrintable(out));
        for (const QString& k : kept)
            QVERIFY2(out.contains(k), qPrintable(out));
    }
};

// Supplies a main() with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestServerOffline)
#include "tst_serverOffline.moc"
