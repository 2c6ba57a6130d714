// The mail page's add after a send and a quick reply, with the program's
// own contact worker against the account-server fake: the new recipient is
// added once and counted in the send statistic, a second send adds nothing,
// a failed send is not counted, and the page's teardown stops the worker
// before its next request.
#include <QJsonArray>

#include "common/fakeRequests.h"
#include "common/logCapture.h"
#include "mail/mailList/mailListFixture.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/mailpage/mailPageSupport.h"
#include "mail/shared/systemPopUpDialog.h"
#include "public/fontSubstitutes.h"
#include "public/installPaths.h"
#include "public/installSettings.h"
#include "servers/fakeControl.h"
#include "thread/ThreadContact.h"

using namespace mailPageTest;

namespace {

// A recorded request keeps its parameters as name and value pairs, so the lookup takes the first
// pair with that name. A parameter that was not sent and one whose value is no string both read as
// an empty string.
QString param(const QJsonValue& request, const QString& name)
{
    for (const QJsonValue& p : request.toObject().value("params").toArray())
        if (p.toArray().at(0).toString() == name)
            return p.toArray().at(1).toString();
    return QString();
}

QStringList addedMails()
{
    QStringList out;
    for (const QJsonValue& r : requestsTo("friendManager/add"))
        out << param(r, "friendNickName") + "|" + param(r, "friendMail");
    return out;
}

QJsonArray statistics()
{
    return fakes::accountState().value("sendStatistics").toArray();
}

// The pop-ups are top-level windows and would stay open into the next test function.
// topLevelWidgets() returns a copy of the list, so closing a window does not disturb the loop.
void closePopups()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<systemPopUpDialog*>(w))
            w->close();
}

} // namespace

// The functions share one page, built in initTestCase(), while init() puts server and store back
// to one known contact before each of them. Order matters at the end: teardownStopsWorker()
// deletes the page, so a function placed after it would have none.
class tst_contactsAfterSend : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    RecordingFactory m_factory;   // its contact worker is the program's
    QWidget* m_host = nullptr;
    MailInfoForm* m_form = nullptr;
    const QString account = QStringLiteral("sender@tavix.test");

    QStringList localMails()
    {
        QStringList out;
        for (const QVariantMap& row : selectOnFile(operateDB::storeFilePath(account),
                                                   QStringLiteral("SELECT friendmail FROM contactInfoTable")))
            out << row.value("friendmail").toString();
        // SELECT without ORDER BY promises no row order, so the addresses are sorted before they
        // are compared.
        out.sort();
        return out;
    }
    // The page lets its workers go when they end.
    bool workersGone()
    {
        // qWaitFor runs the event loop between its checks, which queued signals and deferred
        // deletions need. A worker still there after 30 s makes this false.
        return QTest::qWaitFor([this] { return m_form->findChildren<ThreadContact*>().isEmpty(); }, 30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(!fakes::accountPort().isEmpty(), "run through ctest: the fake's info file is missing");
        QVERIFY(fakes::accountIsOwn());
        appDataPath = m_dir.path();
        for (const char* sub : {"Accounts", "eml", "tmp", "log"})
            QDir().mkpath(appDataPath + QLatin1Char('/') + QLatin1String(sub));
        const QString ini = m_dir.filePath(QStringLiteral("installation.ini"));
        // The 5000 ms limit lies above the 1500 ms delay that teardownStopsWorker() sets, so the
        // request there is slow but does not time out by itself.
        QVERIFY(fakes::writeInstallationIni(ini, fakes::accountBase(), "[Network]\nAccountServerTimeoutMs=5000"));
        QVERIFY(InstallSettings::loadFromFile(ini));
        applyInstallationCaToQtDefaults();
        QVERIFY(fakes::accountReset());
        installDialogFontSubstitutes();
        QVERIFY(QResource::registerResource(installPath(QStringLiteral("image.dll"))));
        QVERIFY(mailListTest::installEnglish());
        // Store, login list and factory have to be in place before showMailPage(): the page takes
        // its account and its workers from them.
        WindowFactory::setInstance(&m_factory);
        createStore({account, QStringLiteral("POP3"), 15, false, true});
        writeAccountList({account});
        m_host = new QWidget;
        m_form = showMailPage(m_host);
        QVERIFY(QTest::qWaitForWindowExposed(m_host));
        QCOMPARE(m_form->shownAccount(), account);
    }

    void cleanupTestCase()
    {
        // After teardownStopsWorker() the pointer is null and the delete does nothing. Otherwise
        // the page goes while its factory is still installed.
        delete m_host;
        WindowFactory::setInstance(nullptr);
    }

    void init()
    {
        QVERIFY(fakes::accountReset());
        QVERIFY(execOnFile(operateDB::storeFilePath(account), QStringLiteral("DELETE FROM contactInfoTable")));
        QVERIFY(execOnFile(operateDB::storeFilePath(account),
                           QStringLiteral("INSERT INTO contactInfoTable (dataid,friendnickname,friendmail,usermail) "
                                          "VALUES ('k1','Known','known@x.example',?)"),
                           {account}));
        // The server's list gets the same contact, under the same dataId, as the local table. Both
        // sides thus agree on who is known before a send.
        QVERIFY(fakes::accountSeed(QJsonObject{
            {account, QJsonObject{{"friends", QJsonArray{QJsonObject{{"dataId", "k1"},
                                                                     {"friendNickName", "Known"},
                                                                     {"friendMail", "known@x.example"},
                                                                     {"userMail", account}}}}}}}));
    }

    void cleanup() { closePopups(); }

    void addAfterSend()
    {
        LogCapture log(LogCapture::AlsoForward);
        const QStringList receivers{"New One <new@x.example>", "known@x.example"};
        m_form->slotSendMailOverProcess(account, true, receivers);
        // The worker is looked for before the event loop runs again, so the slot itself must have
        // created it as a child of the page.
        QCOMPARE(m_form->findChildren<ThreadContact*>().size(), 1);
        QVERIFY(workersGone());
        QCOMPARE(addedMails(), QStringList{"New One|new@x.example"});
        QCOMPARE(statistics(), QJsonArray{"New One <new@x.example>"});
        QCOMPARE(localMails(), (QStringList{"known@x.example", "new@x.example"}));
        QVERIFY(!log.any("cannot be given the recipients"));

        // The same recipients again: known now, only counted.
        m_form->slotSendMailOverProcess(account, true, receivers);
        QVERIFY(workersGone());
        QCOMPARE(addedMails(), QStringList{"New One|new@x.example"});
        // The second mail is counted with an empty entry, since the entry holds just the
        // recipients that were new to the contacts.
        QCOMPARE(statistics(), (QJsonArray{"New One <new@x.example>", ""}));
        QCOMPARE(fakes::accountState().value("accounts").toObject().value(account).toObject().value("friends")
                     .toArray()
                     .size(),
                 2);
    }

    // A failed send still adds the recipients, without counting the mail;
    // a quick reply adds and counts as its outcome says.
    void failedSendAndQuickReply()
    {
        // An address without a display name takes the part before the @ as its nickname, here
        // "failed".
        m_form->slotSendMailOverProcess(account, false, {"failed@x.example"});
        QVERIFY(workersGone());
        QCOMPARE(addedMails(), QStringList{"failed|failed@x.example"});
        QVERIFY(requestsTo("mailSend.action").isEmpty());

        m_form->slotQuickSendMailOver(account, {"Quick <quick@x.example>", "failed@x.example"}, true);
        QVERIFY(workersGone());
        // The fake is not reset within a function, so the list still begins with the earlier add.
        // The failed address is a contact by now, and just Quick is new.
        QCOMPARE(addedMails(), (QStringList{"failed|failed@x.example", "Quick|quick@x.example"}));
        QCOMPARE(statistics(), QJsonArray{"Quick <quick@x.example>"});
    }

    // Last: the teardown ends libcurl for the process. A worker in a slow
    // request is stopped before its next one and waited for.
    void teardownStopsWorker()
    {
        QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "friendManager/add"}, {"delayMs", 1500}}));
        LogCapture log(LogCapture::AlsoForward);
        m_form->slotSendMailOverProcess(account, true, {"one@x.example", "two@x.example"});
        // Waiting for the first request to arrive places the worker inside the delayed answer when
        // the page is deleted. Deleting earlier could stop it before any request.
        QVERIFY(QTest::qWaitFor([] { return requestsTo("friendManager/add").size() == 1; }, 10000));
        QPointer<ThreadContact> worker = m_form->findChildren<ThreadContact*>().value(0);
        QVERIFY(worker);
        delete m_host;
        m_host = nullptr;
        // The pointer clears itself when the worker is destroyed, so a null here, straight after
        // the delete, shows that the teardown did not leave the worker behind.
        QVERIFY(worker.isNull());
        QCOMPARE(requestsTo("friendManager/add").size(), 1);
        QVERIFY(requestsTo("mailSend.action").isEmpty());
        QVERIFY2(log.any("left undone: 1 of 2 contact(s) to add: two@x.example"), qPrintable(log.all().join('\n')));
        QVERIFY(log.any("teardown: "));
        QVERIFY(!log.any("still running after"));
    }
};

QTEST_MAIN(tst_contactsAfterSend)
#include "tst_contactsAfterSend.moc"
