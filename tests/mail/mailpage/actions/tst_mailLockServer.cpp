// Locking against the account-server fake: lock and unlock requests name
// the mails by their encrypted attachment names, every value percent-
// encoded; the server's lock list locks and unlocks the shown rows, and an
// empty list changes nothing.
#include <QDialog>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrlQuery>

#include "mail/mailpage/mailPageSupport.h"
#include "mail/mailList/mailListFixture.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mailList/mailListColumns.h"
#include "public/dialogRunner.h"
#include "public/installPaths.h"
#include "public/installSettings.h"
#include "public/fontSubstitutes.h"
#include "servers/fakeControl.h"

using namespace mailPageTest;

namespace {

// The lock-list job runs for real; every other job is the recording one.
class LockFactory : public RecordingFactory
{
public:
    ThreadPublic* createThreadPublic(const QString& account, int mode, const QString& password, const QString& server,
                                     const QString& port, QObject* parent) override
    {
        // Only the mode decides which kind of job is made; the arguments go on unchanged. The
        // lock-list job has to be real because serverLockList waits for its request to reach the
        // fake and for its answer to change the rows.
        if (mode == ThreadPublic::ModeLockList)
            return new ThreadPublic(account, mode, password, server, port, parent);
        return RecordingFactory::createThreadPublic(account, mode, password, server, port, parent);
    }
};

// Stores one encrypted INBOX mail with a chosen lock state. The attachment name stands for the
// mail in lock requests, so two mails need two different names. A failed QVERIFY here leaves only
// this helper; the caller runs on.
void addLockable(const QString& account, const QString& id, const QString& name, bool locked)
{
    mail_message m = mailListTest::mail(id, QStringLiteral("2020-01-06(Mon) 09:00:00"));
    m.qstrMailBoxType = QStringLiteral("INBOX");
    m.bMailIsEncrypt = true;
    m.qstrMailEncryptedAttachName = name;
    m.bMailIsLock = locked;
    QVERIFY(operateDB().insertMailIntoLocalDB(m, account, QStringLiteral("test insert")));
}

// Reads the stored flag as text straight from the database, past the page's model, so a test can
// compare store and list. Without a matching row the result is an empty string, which equals
// neither "0" nor "1".
QString islock(const QString& account, const QString& id)
{
    return operateDB().getStringListBySql(account, QStringLiteral("SELECT islock FROM mailInfoTable WHERE mailid=?"), {id}).value(0);
}

// Picks from the fake's log the requests for one endpoint whose op parameter has the given value.
// The log keeps growing across the tests, so a later test compares with a count it took earlier.
QJsonArray requestsOf(const QString& endpoint, const QString& op)
{
    QJsonArray out;
    for (const QJsonValue& v : fakes::accountRequests()) {
        const QJsonObject r = v.toObject();
        if (r.value("endpoint").toString() != endpoint)
            continue;
        // Each parameter is a pair of name and value. The loop does not stop at a match, so a
        // request that carried the same op twice would be listed twice and fail a check for
        // exactly one.
        for (const QJsonValue& p : r.value("params").toArray())
            if (p.toArray().at(0).toString() == QLatin1String("op") && p.toArray().at(1).toString() == op)
                out.append(r);
    }
    return out;
}

// Gives the decoded value of the first parameter with this name, or an empty string when there is
// none. The encoded form is checked through rawQuery instead.
QString param(const QJsonObject& request, const QString& name)
{
    for (const QJsonValue& p : request.value("params").toArray())
        if (p.toArray().at(0).toString() == name)
            return p.toArray().at(1).toString();
    return QString();
}

} // namespace

class tst_mailLockServer : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // A member, so that it outlives the page and the jobs made through it; cleanupTestCase takes
    // it out of WindowFactory before this object is destroyed.
    LockFactory m_factory;
    // Both test functions share this one page and the two stored mails, so the second starts from
    // the state the first leaves behind.
    QWidget* m_host = nullptr;
    MailInfoForm* m_form = nullptr;
    // An address and names that need percent-encoding.
    const QString account = QStringLiteral("lock+me@tavix.test");
    // Between them the two names hold a space, '&', '=' and '%'. Neither holds a comma, which
    // joins the names in the mailId parameter.
    const QString nameA = QStringLiteral("a b&c.dat");
    const QString nameB = QStringLiteral("d=e%f.dat");

    // The model has two levels: groups at the top and the mails below them, so every group is
    // searched. A mail that is not listed also gives false, so only a true result proves that the
    // row is there.
    bool listedLock(const QString& id) const
    {
        const TreeModel* model = m_form->mailListController()->model();
        for (int g = 0; g < model->rowCount(); ++g)
            for (int r = 0; r < model->rowCount(model->index(g, 0)); ++r) {
                const MailRowInfo* info = model->rowInfo(r, model->index(g, 0));
                if (info && info->mailId == id)
                    return info->lockFlag;
            }
        return false;
    }

    void selectAll()
    {
        // The groups are expanded first because selectAll of a tree view takes only the rows that
        // are laid out; mails under a collapsed group would stay unselected and be left out of the
        // request.
        QTreeView* view = m_form->findChild<QTreeView*>(QStringLiteral("treeViewMailList"));
        view->expandAll();
        view->selectAll();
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
        // The settings file names the fake as the server and is loaded before the page is made, so
        // the page's lock requests go there.
        QVERIFY(fakes::writeInstallationIni(ini, fakes::accountBase()));
        QVERIFY(InstallSettings::loadFromFile(ini));
        applyInstallationCaToQtDefaults();
        QVERIFY(fakes::accountReset());
        installDialogFontSubstitutes();
        QVERIFY(QResource::registerResource(installPath(QStringLiteral("image.dll"))));
        QVERIFY(mailListTest::installEnglish());
        // Installed before the page exists, so that jobs started while it opens are made by this
        // factory too.
        WindowFactory::setInstance(&m_factory);
        MailInfoForm::setLockBoxGate([](const QString&) { return true; });
        // Every dialog counts as accepted. deleteLater keeps it alive until control is back in the
        // event loop, so the code that asked can still read from it after the answer.
        DialogRunner::setAnswerer([](QDialog* d) {
            d->deleteLater();
            return int(QDialog::Accepted);
        });

        createStore({account, QStringLiteral("POP3"), 15, false, true});
        operateDB().updateLocalDBForSingleField(account, settingTableName, QStringLiteral("securitytimes"), QStringLiteral("5"));
        // Both mails start unlocked, and they are stored before the page opens so that its first
        // listing holds them.
        addLockable(account, QStringLiteral("m1"), nameA, false);
        addLockable(account, QStringLiteral("m2"), nameB, false);
        writeAccountList({account});
        m_host = new QWidget;
        m_form = showMailPage(m_host);
        QVERIFY(QTest::qWaitForWindowExposed(m_host));
        QTest::qWait(100);
        QCOMPARE(m_form->shownAccount(), account);
    }

    void cleanupTestCase()
    {
        // The page goes first, while the factory and the hooks it may use are still in place; the
        // global pointers and callbacks are cleared afterwards.
        delete m_host;
        WindowFactory::setInstance(nullptr);
        DialogRunner::setAnswerer({});
        MailInfoForm::setLockBoxGate({});
    }

    void lockAndUnlockRequests()
    {
        // The spy is set up before the action, so a quick answer cannot be missed. The signal
        // carries the operation and whether it succeeded.
        QSignalSpy done(m_form, &MailInfoForm::signalLockRequestDone);
        selectAll();
        // The argument is the present state, not the wanted one: false asks for a lock, true
        // further down for an unlock.
        m_form->slotActionChangeLockState(false);
        QVERIFY(done.wait(10000));
        QCOMPARE(done.first(), (QVariantList{QStringLiteral("lock"), true}));
        QCOMPARE(islock(account, "m1"), QStringLiteral("1"));
        QVERIFY(listedLock("m1") && listedLock("m2"));
        const QJsonArray locks = requestsOf(QStringLiteral("lockMailManager.action"), QStringLiteral("lockMail"));
        // Two selected mails make one request, not two. Its mailId is "a b&c.dat,d=e%f.dat", the
        // names in the order of the list.
        QCOMPARE(locks.size(), 1);
        const QJsonObject lock = locks.first().toObject();
        QCOMPARE(param(lock, "userMail"), account);
        QCOMPARE(param(lock, "mailId"), nameA + QLatin1Char(',') + nameB);
        // No value can add or change a parameter: '&', '=', '+', '%' and ' ' travel encoded.
        const QString raw = lock.value("rawQuery").toString();
        // A bare '+' would be read as a space in a form-encoded query, so it must arrive as %2B.
        // '@' has no special meaning in a query and may stand either way.
        QVERIFY2(raw.contains(QLatin1String("userMail=lock%2Bme%40tavix.test")) || raw.contains(QLatin1String("userMail=lock%2Bme@tavix.test")),
                 qPrintable(raw));
        // Left bare, the '&' in "a b&c.dat" would end the value after "a b" and start a new
        // parameter. The space must be %20 and not '+'.
        QVERIFY2(raw.contains(QLatin1String("a%20b%26c.dat")) && raw.contains(QLatin1String("d%3De%25f.dat")), qPrintable(raw));

        // Cleared so that first() below is the answer to the unlock and not the earlier one to the
        // lock.
        done.clear();
        // Selected anew, so that the unlock does not depend on the selection outliving the first
        // change.
        selectAll();
        m_form->slotActionChangeLockState(true);
        QVERIFY(done.wait(10000));
        QCOMPARE(done.first(), (QVariantList{QStringLiteral("unlock"), true}));
        const QJsonArray unlocks = requestsOf(QStringLiteral("lockMailManager.action"), QStringLiteral("unlockMail"));
        QCOMPARE(unlocks.size(), 1);
        QCOMPARE(param(unlocks.first().toObject(), "mailId"), nameA + QLatin1Char(',') + nameB);
        QCOMPARE(islock(account, "m2"), QStringLiteral("0"));
        QVERIFY(!listedLock("m1") && !listedLock("m2"));
    }

    void serverLockList()
    {
        // The server names one mail: it is locked, the other is not.
        operateDB().updateLocalDBForIdList(account, mailTableName, QStringLiteral("islock=1"), {}, QStringLiteral("mailid"),
                                           {"m2"}, QStringLiteral("test"));
        // The seed names the mail by attachment name, not by id: nameA belongs to m1. With m1
        // stored as unlocked and m2 as locked, one answer has to change both, m1 to 1 and m2 to 0.
        QVERIFY(fakes::accountSeed(QJsonObject{{account, QJsonObject{{"lockMailList", QJsonArray{nameA}}}}}));
        // The shown list reads the stored m2 as unlocked until the list comes.
        QVERIFY(!listedLock("m1"));
        m_form->getSecurityListFromServer(account);
        // The answer comes asynchronously, so the shown row is waited for and the store is checked
        // after it.
        QVERIFY(QTest::qWaitFor([this] { return listedLock("m1"); }, 10000));
        QCOMPARE(islock(account, "m1"), QStringLiteral("1"));
        QCOMPARE(islock(account, "m2"), QStringLiteral("0"));
        QVERIFY(!listedLock("m2"));

        // An empty list changes nothing.
        const int lists = requestsOf(QStringLiteral("lockMailManager.action"), QStringLiteral("list")).size();
        QVERIFY(fakes::accountSeed(QJsonObject{{account, QJsonObject{{"lockMailList", QJsonArray{}}}}}));
        m_form->getSecurityListFromServer(account);
        // An empty list leaves no visible change to wait for, so the sign is one more list request
        // in the fake's log than before.
        QVERIFY(QTest::qWaitFor(
            [&] { return requestsOf(QStringLiteral("lockMailManager.action"), QStringLiteral("list")).size() == lists + 1; },
            10000));
        // The fake can log a request before the page has handled the answer; this pause gives a
        // wrong unlock time to show before the checks.
        QTest::qWait(300);
        QCOMPARE(islock(account, "m1"), QStringLiteral("1"));
        QVERIFY(listedLock("m1"));
    }
};

QTEST_MAIN(tst_mailLockServer)
#include "tst_mailLockServer.moc"
