// The Gmail refresh-token fetch of the start-up, with the program's own
// worker against the account-server fake that answers slowly: the page is
// built without waiting for the reply and the token lands in the store
// later; a close during the slow request waits for it before libcurl's
// clean-up.

#include "mail/mailpage/MailInfoForm.h"
#include "mailPageSupport.h"
#include "public/curlGlobal.h"
#include "public/getUserAccountInfo.h"
#include "public/installSettings.h"
#include "servers/fakeControl.h"

#include <QElapsedTimer>

using namespace mailPageTest;

namespace {

// Records the jobs, but fetches the token with the program's worker.
class TokenFactory : public RecordingFactory
{
public:
    QThread* createGmailTokenFetch(const QString& account, QObject* parent) override
    {
        tokenFetches << account;
        return WindowFactory::createGmailTokenFetch(account, parent);
    }
};

} // namespace

class tst_GmailTokenFetch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fetchedOffTheGuiThread();
    void closeWaitsForFetchInSlowRequest();

private:
    QTemporaryDir dir;
    TokenFactory factory;
    const QString gmail = QStringLiteral("user@gmail.com");
};

void tst_GmailTokenFetch::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY2(!fakes::accountPort().isEmpty(), "run through ctest: the fake's info file is missing");
    QVERIFY(fakes::accountIsOwn());
    appDataPath = dir.path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    const QString ini = dir.filePath(QStringLiteral("installation.ini"));
    QVERIFY(fakes::writeInstallationIni(ini, fakes::accountBase(), QStringLiteral("[Network]\nAccountServerTimeoutMs=8000\n")));
    QVERIFY(InstallSettings::loadFromFile(ini));
    applyInstallationCaToQtDefaults();
    QVERIFY(fakes::accountReset());
    WindowFactory::setInstance(&factory);
}

void tst_GmailTokenFetch::cleanupTestCase()
{
    WindowFactory::setInstance(nullptr);
}

void tst_GmailTokenFetch::closeWaitsForFetchInSlowRequest()
{
    // Closed while the program's fetch waits for a slow reply: the close
    // waits for it, and libcurl's clean-up comes after its end.
    QVERIFY(fakes::accountReset());
    factory.tokenFetches.clear();
    bool sealedOk = false;
    const QString sealed = getUserAccountInfo::encryptSettingValue(QStringLiteral("refresh-token-2"), &sealedOk);
    QVERIFY(sealedOk);
    QVERIFY(fakes::accountSeed(QJsonObject{{gmail, QJsonObject{{"googleToken", sealed}}}}));
    const int delayMs = 1200;
    QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "googleToken.action"}, {"delayMs", delayMs}}));
    const QString other = QStringLiteral("second@gmail.com");
    writeAccountList({other});
    createStore({other, QString(), QStringLiteral("15"), true, true});
    QVERIFY(fakes::accountSeed(QJsonObject{{other, QJsonObject{{"googleToken", sealed}}}}));

    QString tokenAtCleanUp = QStringLiteral("<no clean-up>");
    curlGlobal::setCleanupForTests([&]() {
        tokenAtCleanUp = operateDB().getVariantFromLocalDB(other, settingTableName, QStringLiteral("refreshtoken")).toString();
    });
    auto* form = new MailInfoForm(false, nullptr);
    QCOMPARE(factory.tokenFetches, QStringList{other});
    QElapsedTimer closing;
    closing.start();
    delete form;
    const qint64 closeMs = closing.elapsed();
    curlGlobal::setCleanupForTests({});

    QCOMPARE(tokenAtCleanUp, sealed);
    QVERIFY2(closeMs >= delayMs - 300, qPrintable(QString::number(closeMs)));
    QVERIFY2(closeMs < MailInfoForm::teardownBoundMs, qPrintable(QString::number(closeMs)));
}

void tst_GmailTokenFetch::fetchedOffTheGuiThread()
{
    bool sealedOk = false;
    const QString sealed = getUserAccountInfo::encryptSettingValue(QStringLiteral("refresh-token-1"), &sealedOk);
    QVERIFY(sealedOk);
    QVERIFY(fakes::accountSeed(QJsonObject{{gmail, QJsonObject{{"googleToken", sealed}}}}));
    const int delayMs = 1500;
    QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "googleToken.action"}, {"delayMs", delayMs}}));

    writeAccountList({gmail});
    createStore({gmail, QString(), QStringLiteral("15"), true, true});
    auto storedToken = [this]() {
        return operateDB().getVariantFromLocalDB(gmail, settingTableName, QStringLiteral("refreshtoken")).toString();
    };

    QElapsedTimer building;
    building.start();
    auto* form = new MailInfoForm(false, nullptr);
    const qint64 buildMs = building.elapsed();
    QCOMPARE(factory.tokenFetches, QStringList{gmail});
    // The page did not sit out the slow reply.
    QVERIFY2(buildMs < delayMs, qPrintable(QString::number(buildMs)));
    QVERIFY(storedToken().isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(storedToken(), sealed, 10000);
    delete form;

    // Asked once, for this account.
    int asked = 0;
    for (const QJsonValue& r : fakes::accountRequests())
        if (r.toObject().value(QStringLiteral("endpoint")).toString() == QLatin1String("googleToken.action"))
            ++asked;
    QCOMPARE(asked, 1);
}

QTEST_MAIN(tst_GmailTokenFetch)
#include "tst_gmailTokenFetch.moc"
