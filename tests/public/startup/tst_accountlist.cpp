/*
 * Exercises the stored login names, the language choice, the version comparison, the proxy setting
 * and the per-account key store, each through the real functions. The results pass through
 * process-wide state: appDataPath, the install folder, currentLanguage, the application proxy and
 * the key store. initTestCase therefore points both folders at temporary ones before the other
 * tests run, and a test that depends on a file or a global puts it into a known state first. Rows
 * come from the _data slot that shares the test's name.
 */
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/installPaths.h"

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestAccountList : public QObject
{
    Q_OBJECT
    QTemporaryDir data;
    // Kept apart from the data folder so that a test can tell which of the two Language.ini files
    // was read or written.
    QTemporaryDir install;

    // Replaces the login list with exactly these bytes. The file is opened without text mode, so
    // the line ends a row spells out reach the reader unchanged.
    void writeList(const QByteArray& bytes)
    {
        QFile f(appDataPath + "/loginAccount.txt");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // The installed file beside the program and the user's own below the
    // data folder; a null value removes the file.
    static void writeLanguageFile(const QString& folder, const QString& value)
    {
        QDir().mkpath(folder + "/language");
        // QSettings merges into a file that is already there, so the previous row's file has to go
        // first.
        QFile::remove(folder + "/language/Language.ini");
        // Null and empty differ here: QString() leaves no file, while "" goes on to write a file
        // whose value is empty.
        if (value.isNull())
            return;
        // The value reaches the disk at the latest when ini is destroyed at the end of this
        // function, so the caller can read the file at once.
        QSettings ini(folder + "/language/Language.ini", QSettings::IniFormat);
        ini.setValue("Default/ActiveLang", value);
    }

    // Sets up both files for one row. Leaving out the user value removes the user's file, so
    // nothing from an earlier row can win over the installed one.
    void writeLanguage(const QString& installed, const QString& user = QString())
    {
        writeLanguageFile(install.path(), installed);
        writeLanguageFile(appDataPath, user);
    }

private slots:
    void initTestCase()
    {
        // The helpers build their paths from these two settings, so both must be in place before
        // the first file is written.
        appDataPath = data.path();
        setInstallDir(install.path());
    }

    void readList_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("appended entries, CR LF")
            << QByteArray("\r\na@x.com\r\n\r\nb@y.com\r\n") << QStringList() << QStringList{"a@x.com", "b@y.com"};
        QTest::newRow("empty line then one address") << QByteArray("\nc@z.org") << QStringList() << QStringList{"c@z.org"};
        // Only a line of length zero is skipped. Three blanks are kept as they are, so the reader
        // must not trim.
        QTest::newRow("blanks are an entry") << QByteArray("\n   \n") << QStringList() << QStringList{"   "};
        QTest::newRow("only empty lines") << QByteArray("\n\n\r\n") << QStringList() << QStringList();
        // getUserNameList appends to the list it is given. A caller that wants just the file's
        // names has to pass an empty one.
        QTest::newRow("list is not cleared")
            << QByteArray("\nd@w.net\n") << QStringList{"kept@a.b"} << QStringList{"kept@a.b", "d@w.net"};
        QTest::newRow("utf-8") << QByteArray("\n\xe5\xbc\xa0@x.cn\n") << QStringList()
                               << QStringList{QString::fromUtf8("\u5f20@x.cn")};
    }

    void readList()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, before);
        QFETCH(QStringList, expected);
        writeList(file);
        getUserAccountInfo info;
        QStringList names = before;
        info.getUserNameList(names);
        QCOMPARE(names, expected);
    }

    void missingListIsEmpty()
    {
        // The readList rows leave their file in the shared data folder, so it must be removed to
        // get the missing-file case.
        QFile::remove(appDataPath + "/loginAccount.txt");
        getUserAccountInfo info;
        QStringList names;
        info.getUserNameList(names);
        QVERIFY(names.isEmpty());
    }

    void rewriteList()
    {
        writeList("\nold@x.com\n");
        getUserAccountInfo info;
        info.writeUsernameListIntoFile({"a@x.com", "b@y.com"}, "loginAccount.txt");
        QStringList names;
        info.getUserNameList(names);
        QCOMPARE(names, (QStringList{"a@x.com", "b@y.com"}));
    }

    void localeLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("lang");
        QTest::newRow("zh_CN") << "zh_CN" << "lang_CH";
        QTest::newRow("zh_TW") << "zh_TW" << "lang_TC";
        // Hong Kong gets English, not the lang_TC that zh_TW gets.
        QTest::newRow("zh_HK") << "zh_HK" << "lang_EN";
        QTest::newRow("en_US") << "en_US" << "lang_EN";
        QTest::newRow("upper case CN") << "ZH_CN" << "lang_CH";
    }

    void localeLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, lang);
        QCOMPARE(getUserAccountInfo::languageForLocaleName(locale), lang);
    }

    void loadLanguage_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("server");
        // Taken from the machine's own locale so that the first row holds on any system;
        // localeLanguage checks the mapping itself.
        const QString fromLocale = getUserAccountInfo::languageForLocaleName(QLocale::system().name());
        QTest::newRow("no file: derived and written") << QString() << QString() << fromLocale
                                                      << (fromLocale == "lang_EN" ? "en" : "cn");
        QTest::newRow("stored EN") << "lang_EN" << QString() << "lang_EN" << "en";
        QTest::newRow("stored TC") << "lang_TC" << QString() << "lang_TC" << "cn";
        // The stored code is not checked against a list. For the server only lang_EN gives "en";
        // the other codes in these rows, even lang_en, give "cn".
        QTest::newRow("unknown code used unchanged") << "lang_XX" << QString() << "lang_XX" << "cn";
        QTest::newRow("suffix is case-sensitive") << "lang_en" << QString() << "lang_en" << "cn";
        QTest::newRow("user's choice over installed") << "lang_CH" << "lang_EN" << "lang_EN" << "en";
        QTest::newRow("user's choice, nothing installed") << QString() << "lang_TC" << "lang_TC" << "cn";
        // An empty but present user value counts as no choice, so the installed lang_EN applies.
        QTest::newRow("empty user value falls back") << "lang_EN" << "" << "lang_EN" << "en";
    }

    void loadLanguage()
    {
        QFETCH(QString, installed);
        QFETCH(QString, user);
        QFETCH(QString, expected);
        QFETCH(QString, server);
        writeLanguage(installed, user);
        getUserAccountInfo info;
        info.loadCurrentLanguage();
        QCOMPARE(currentLanguage, expected);
        QCOMPARE(info.getLanguageForServer(), server);
        // A derived language is the user's file, never the installed one,
        // which may not be writable; a found one is not rewritten.
        const QString userValue = QSettings(getUserAccountInfo::userLanguageIniPath(), QSettings::IniFormat)
                                      .value("Default/ActiveLang").toString();
        const QString installedValue = QSettings(install.path() + "/language/Language.ini", QSettings::IniFormat)
                                           .value("Default/ActiveLang").toString();
        // A missing file reads as an empty string, and QCOMPARE treats null and empty strings as
        // equal.
        QCOMPARE(installedValue, installed.isNull() ? QString() : installed);
        // Only the row with neither file expects the load to have written the user's file.
        if (installed.isNull() && user.isNull())
            QCOMPARE(userValue, expected);
        else
            QCOMPARE(userValue, user.isNull() ? QString() : user);
    }

    // In a full run the last loadLanguage row leaves currentLanguage at lang_EN, so "cn" here
    // shows that the leftover global does not decide the answer.
    void serverLanguageWithoutFile()
    {
        writeLanguage(QString());
        getUserAccountInfo info;
        QCOMPARE(info.getLanguageForServer(), QString("cn"));
    }

    // The result is 1 when a is newer, -1 when b is newer, 0 when they are equal and -2 when they
    // cannot be compared.
    void versionCompare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        // Parts compare as numbers: 10 is above 9, although as text "1.10" sorts before "1.9".
        QTest::newRow("1.10 > 1.9") << "1.10" << "1.9" << 1;
        QTest::newRow("1.9 < 1.10") << "1.9" << "1.10" << -1;
        QTest::newRow("leading zero") << "01.2" << "1.2" << 0;
        QTest::newRow("missing part counts as 0") << "2.0" << "2.0.1" << -1;
        QTest::newRow("longer is newer") << "2.0.1" << "2.0" << 1;
        QTest::newRow("trailing zero equal") << "1.2.0" << "1.2" << 0;
        QTest::newRow("letters") << "1.a" << "1.0" << -2;
        QTest::newRow("empty against 1") << "" << "1" << -2;
        // Two empty texts are equal, although one empty text against "1" gives -2.
        QTest::newRow("two empty") << "" << "" << 0;
        // A part missing at the end counts as 0, but an empty one between two dots makes the text
        // invalid.
        QTest::newRow("empty piece") << "1..2" << "1.0.2" << -2;
        QTest::newRow("equal text") << "3.1.4" << "3.1.4" << 0;
    }

    void versionCompare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        getUserAccountInfo info;
        QCOMPARE(info.versionCompare(a, b), result);
    }

    // A usable address is a non-empty host, one colon and a port from 1 to 65535. For the other
    // rows host and port are unused.
    void proxy_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host and port") << "10.1.2.3:1080" << true << "10.1.2.3" << 1080;
        QTest::newRow("empty") << "" << false << "" << 0;
        QTest::newRow("no colon") << "proxyhost" << false << "" << 0;
        QTest::newRow("port not a number") << "proxy:abc" << false << "" << 0;
        QTest::newRow("port 0") << "proxy:0" << false << "" << 0;
        QTest::newRow("port too big") << "proxy:65536" << false << "" << 0;
        QTest::newRow("highest port") << "proxy:65535" << true << "proxy" << 65535;
        QTest::newRow("empty host") << ":8080" << false << "" << 0;
        QTest::newRow("extra piece") << "a:1:2" << false << "" << 0;
    }

    void proxy()
    {
        QFETCH(QString, address);
        QFETCH(bool, installed);
        QFETCH(QString, host);
        QFETCH(int, port);
        // A marker that differs from the expected result in type, host and port, so a rejected
        // address can be seen to leave it alone.
        const QNetworkProxy before(QNetworkProxy::HttpProxy, "previous.invalid", 3128);
        QNetworkProxy::setApplicationProxy(before);
        setProxyAddress(address);
        getUserAccountInfo info;
        QNetworkProxy proxy;
        info.applyProxyAddress(proxy);
        // The caller's proxy object becomes a SOCKS5 one even when the address is rejected; only
        // the application proxy depends on the address.
        QCOMPARE(proxy.type(), QNetworkProxy::Socks5Proxy);
        const QNetworkProxy app = QNetworkProxy::applicationProxy();
        if (installed) {
            QCOMPARE(app.type(), QNetworkProxy::Socks5Proxy);
            QCOMPARE(app.hostName(), host);
            QCOMPARE(int(app.port()), port);
        } else {
            QCOMPARE(app.hostName(), QString("previous.invalid"));
            QCOMPARE(int(app.port()), 3128);
        }
        // Both settings are process-wide, so they are reset for whatever runs next.
        setProxyAddress(QString());
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    void keyPairsAbsentBeforeJob()
    {
        // An unknown account gives an empty list.
        QVERIFY(accountKeyPairsCopy("nobody@x.com").isEmpty());
        setAccountKeyData("a@x.com", {"PRIVATE", "PUBLIC"}, {"seconds", "pk"});
        const QStringList pairs = accountKeyPairsCopy("a@x.com");
        QCOMPARE(pairs, (QStringList{"PUBLIC", "PRIVATE"}));   // newest first: public, then private
        // A second call replaces the data: two key entries remain instead of four, and the empty
        // second list clears the login data.
        setAccountKeyData("a@x.com", {"P2", "Q2"}, {});
        QCOMPARE(accountKeyPairsCopy("a@x.com").size(), 2);
        QVERIFY(accountLoginDataCopy("a@x.com").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAccountList)
#include "tst_accountlist.moc"
