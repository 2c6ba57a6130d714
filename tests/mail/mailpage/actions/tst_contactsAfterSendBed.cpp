// A mail written from the mail page and sent through the bed's Postfix to
// someone who is no contact: the account-server fake then lists that
// contact once, its send statistic names the recipient, and the sender's
// store has the contact's row; a second send to the same recipient adds
// nobody. Everything but the conversation pane and the editor page is the
// program's own.

#include "common/editorSurfaces.h"
#include "common/fakeRequests.h"
#include "servers/fakeControl.h"
#include "thread/bedSupport.h"

#include "mail/compose/WriteMail.h"
#include "mail/compose/editorSurface.h"
#include "mail/mailpage/MailInfoForm.h"
#include "public/constants.h"
#include "public/installSettings.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"
#include "thread/ThreadContact.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <curl/curl.h>

namespace {

// The program's factory without the web-engine pane.
class NoPaneFactory : public WindowFactory
{
public:
    QWidget* createConversationPane(QWidget*) override { return nullptr; }
    QDialog* createCheckVersionDialog(QWidget*) override { return nullptr; }
};

// The windows open before the click are remembered, so a compose window left from an earlier send
// is not taken for the new one. The result is null when the click opened none.
WriteMail* openCompose(MailInfoForm* page)
{
    const QList<QWidget*> before = QApplication::topLevelWidgets();
    page->findChild<QToolButton*>(QStringLiteral("toolButtonMailInfoWindowMenuWrite"))->click();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!before.contains(w))
            if (auto* compose = qobject_cast<WriteMail*>(w))
                return compose;
    return nullptr;
}

// An account the fake does not list gives an empty array, because a lookup of an absent key in
// Qt's JSON classes yields an empty object or array.
QJsonArray friendsOf(const QString& account)
{
    return fakes::accountState().value("accounts").toObject().value(account).toObject().value("friends").toArray();
}

QJsonArray statistics()
{
    return fakes::accountState().value("sendStatistics").toArray();
}

} // namespace

class tst_contactsAfterSendBed : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    NoPaneFactory factory;

    // Writes and sends one mail from the page; true when the compose window
    // reported a successful send.
    bool sendFromPage(MailInfoForm* page, const QString& to, const QString& subject)
    {
        // The compose window may delete itself once the mail is sent, so it is held through a
        // pointer that then turns null.
        QPointer<WriteMail> w = openCompose(page);
        if (!w)
            return false;
        // The spy is set up before the send button is clicked, so a result that comes at once is
        // still recorded.
        QSignalSpy over(w.data(), &WriteMail::signalSendMailOver);
        w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText("Pat Recipient <" + to + ">");
        w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->setText(subject);
        w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->setChecked(false);
        w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSend"))->click();
        // No real editor page answers here, so the test hands over the two texts that the compose
        // window takes from it, the plain one first.
        w->slotGetTextPlainFromJS(QStringLiteral("Hello ") + subject);
        w->slotGetTextHtmlFromJS(QStringLiteral("<p>Hello ") + subject + QStringLiteral("</p>"));
        // The wait covers the real SMTP dialogue and gives up after 120 s. A timeout and a
        // reported failure both come back as false.
        if (!QTest::qWaitFor([&] { return over.size() == 1; }, 120000))
            return false;
        return over.first().at(1).toBool();
    }
    bool workersGone(MailInfoForm* page)
    {
        return QTest::qWaitFor([page] { return page->findChildren<ThreadContact*>().isEmpty(); }, 30000);
    }

private slots:
    void initTestCase()
    {
        bed::useBedDataFolder(dir);
        // A check that fails inside a helper returns from the helper alone, so the set-up has to
        // ask for the failure and stop by itself.
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!fakes::accountPort().isEmpty(), "run through ctest: the fake's info file is missing");
        QVERIFY(fakes::accountIsOwn());
        const QString ini = dir.filePath(QStringLiteral("installation.ini"));
        QVERIFY(fakes::writeInstallationIni(ini, fakes::accountBase(), "[Network]\nAccountServerTimeoutMs=10000"));
        QVERIFY(InstallSettings::loadFromFile(ini));
        applyInstallationCaToQtDefaults();
        QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
        config.setValue(QStringLiteral("CheckVersion/NoRemind"), true);
        // libcurl's global set-up is done while no worker thread runs yet, because it is not
        // guaranteed to be thread-safe in every build.
        curl_global_init(CURL_GLOBAL_ALL);
        registerMailMessageMetaType();
        // The surface factory has to be set before the first compose window opens, or that window
        // would be built with the real editor.
        EditorSurface::setFactoryForTests([](QWidget* parent) { return new QuietSurface(parent); });
        WindowFactory::setInstance(&factory);
        QVERIFY(fakes::accountReset());
    }
    void cleanupTestCase() { WindowFactory::setInstance(nullptr); }

    void recipientBecomesContactOnce()
    {
        const bed::User from = bed::addUser("ct-from"), to = bed::addUser("ct-to");
        QVERIFY(bed::makeStore(from.address, from.password, bed::host(), bed::port("pop3s"), true, bed::host(),
                               bed::port("submission"), false));
        // The page reads its account at construction, so the store and this list, one address per
        // line, must exist before it is made.
        QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(from.address.toUtf8() + "\r\n");
        list.close();

        // The host owns the page, so leaving the function deletes both, and cleanupTestCase()
        // removes the factory only afterwards.
        QWidget host;
        auto* page = new MailInfoForm(false, &host);
        host.resize(1400, 700);
        host.show();
        QCOMPARE(page->shownAccount(), from.address);

        QVERIFY(sendFromPage(page, to.address, QStringLiteral("first")));
        QVERIFY(workersGone(page));
        // A successful send means that Postfix accepted the mail. Delivery follows on its own,
        // hence the separate wait of up to 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(bed::deliveredCount(to) > 0, 30000);

        const QJsonArray friends = friendsOf(from.address);
        QCOMPARE(friends.size(), 1);
        QCOMPARE(friends.at(0).toObject().value("friendMail").toString(), to.address);
        const QJsonArray counted = statistics();
        QCOMPARE(counted.size(), 1);
        QVERIFY2(counted.at(0).toString().contains(to.address), qPrintable(counted.at(0).toString()));
        const QList<QVariantMap> rows =
            selectOnFile(operateDB::storeFilePath(from.address), QStringLiteral("SELECT * FROM contactInfoTable"));
        // The table is read without a filter, so a single row also shows that the sender or a
        // second spelling of the recipient was not added.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).value("friendmail").toString(), to.address);
        QCOMPARE(rows.at(0).value("usermail").toString(), from.address);

        QVERIFY(sendFromPage(page, to.address, QStringLiteral("second")));
        QVERIFY(workersGone(page));
        QTRY_VERIFY_WITH_TIMEOUT(bed::deliveredCount(to) > 1, 30000);
        QCOMPARE(friendsOf(from.address).size(), 1);
        // The fake is reset once, in initTestCase(), so this count covers both sends: the first
        // made the request, the second made none.
        QCOMPARE(requestsTo("friendManager/add").size(), 1);
        QCOMPARE(statistics().size(), 2);
        // The second mail raises the statistic to two entries, but its entry names nobody because
        // the recipient was already a contact.
        QCOMPARE(statistics().at(1).toString(), QString());
    }
};

QTEST_MAIN(tst_contactsAfterSendBed)
#include "tst_contactsAfterSendBed.moc"
