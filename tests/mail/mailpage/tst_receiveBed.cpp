// Receive runs of the offscreen main window against the real Dovecot and
// Postfix of the test bed: mails sent through Postfix arrive in the store
// and in the shown Inbox list, a second run fetches nothing, and three
// accounts receive at once.

#include "mail/mainwindow/MailClient.h"
#include "mail/mailpage/MailInfoForm.h"
#include "listedMails.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/TreeModel.h"
#include "thread/bedSupport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTreeWidget>

namespace {

QStringList storedSubjects(const QString& address)
{
    QStringList out;
    for (const QVariantMap& row : bed::storedMails(address))
        out << row.value(QStringLiteral("subject")).toString();
    out.sort();
    return out;
}

} // namespace

class tst_ReceiveBed : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    struct Account {
        bed::User user;
        bool imap;
        QStringList subjects;
    };

    // The account's store with its settings row, in the accounts list.
    void addAccount(const Account& a)
    {
        QVERIFY(bed::makeStore(a.user.address, a.user.password, bed::host(),
                               bed::port(a.imap ? "imaps" : "pop3s"), true));
        QVERIFY(operateDB().executeSqlQueryAction(
            a.user.address, QStringLiteral("UPDATE settingInfoTable SET mailtype = ?, settime = 1, interval = 15"),
            QStringLiteral("test"), {a.imap ? QStringLiteral("IMAP") : QStringLiteral("POP3")}));
        QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
        QVERIFY(list.open(QIODevice::Append));
        list.write("\n" + a.user.address.toUtf8() + "\r\n");
    }

    Account mailedAccount(const QString& prefix, bool imap, int mails)
    {
        Account a{bed::addUser(prefix), imap, {}};
        for (int i = 0; i < mails; ++i) {
            const QString subject = QStringLiteral("%1 mail %2").arg(prefix).arg(i);
            if (!bed::sendThroughPostfix(a.user, a.user.address, subject))
                return a;
            a.subjects << subject;
        }
        a.subjects.sort();
        return a;
    }

    void waitDelivered(const Account& a)
    {
        QTRY_COMPARE_WITH_TIMEOUT(bed::deliveredCount(a.user), a.subjects.size(), 60000);
    }

    void cleanAccounts()
    {
        QFile::remove(appDataPath + QStringLiteral("/loginAccount.txt"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!bed::env("TAVIX_BED_DIR").isEmpty(), "run through ctest: the bed's environment is missing");
        QVERIFY(dir.isValid());
        appDataPath = dir.path();
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        QDir().mkpath(dir.filePath(QStringLiteral("Accounts")));
        QVERIFY(bed::useBedInstallSettings(dir.path()));
        // As the program does at start: the header socket trusts the CA too.
        applyInstallationCaToQtDefaults();
        QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
        config.setValue(QStringLiteral("CheckVersion/NoRemind"), true);
    }

    void init() { cleanAccounts(); }

    // The shown account's Inbox fills while its start-up run stores the
    // mails; a run on request afterwards finds nothing new.
    void popAndImapIntoShownList_data()
    {
        QTest::addColumn<bool>("imap");
        QTest::newRow("POP3") << false;
        QTest::newRow("IMAP") << true;
    }

    void popAndImapIntoShownList()
    {
        QFETCH(bool, imap);
        const Account a = mailedAccount(imap ? QStringLiteral("rcvimap") : QStringLiteral("rcvpop"), imap, 3);
        QCOMPARE(a.subjects.size(), 3);
        waitDelivered(a);
        addAccount(a);

        MailClient window(false, nullptr);
        window.show();
        MailInfoForm* page = window.mailPage();
        QVERIFY(page);
        QCOMPARE(page->shownAccount(), a.user.address);
        QTRY_COMPARE_WITH_TIMEOUT(storedSubjects(a.user.address), a.subjects, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isReceiverBusy(a.user.address), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(listedSubjects(page), a.subjects, 10000);

        // The receive button: a second run, nothing new anywhere.
        page->slotToolButtonMailInfoWindowMenuReceive();
        QVERIFY(page->isReceiverBusy(a.user.address));
        QTRY_VERIFY_WITH_TIMEOUT(!page->isReceiverBusy(a.user.address), 60000);
        QTest::qWait(2 * MailInfoForm::arrivalFlushMs);
        QCOMPARE(storedSubjects(a.user.address), a.subjects);
        QCOMPARE(listedSubjects(page), a.subjects);
    }

    // Two POP3 accounts and an IMAP account receive side by side; each gets
    // its own mails only.
    void threeAccountsAtOnce()
    {
        const QList<Account> accounts{mailedAccount(QStringLiteral("trio-a"), false, 2),
                                      mailedAccount(QStringLiteral("trio-b"), true, 3),
                                      mailedAccount(QStringLiteral("trio-c"), false, 1)};
        for (const Account& a : accounts) {
            QVERIFY(!a.subjects.isEmpty());
            waitDelivered(a);
            addAccount(a);
        }
        MailClient window(false, nullptr);
        window.show();
        MailInfoForm* page = window.mailPage();
        for (const Account& a : accounts)
            QTRY_COMPARE_WITH_TIMEOUT(storedSubjects(a.user.address), a.subjects, 60000);
        for (const Account& a : accounts)
            QTRY_VERIFY_WITH_TIMEOUT(!page->isReceiverBusy(a.user.address), 60000);
        // The first account is shown; its mails only.
        QTRY_COMPARE_WITH_TIMEOUT(listedSubjects(page), accounts.first().subjects, 10000);
        // The end of each run counted its unread mails into the tree.
        QTreeWidget* tree = page->folderTree();
        QCOMPARE(tree->topLevelItemCount(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(tree->topLevelItem(i)->child(0)->text(0).endsWith(
                         QStringLiteral(" (%1)").arg(accounts.at(i).subjects.size())),
                     qPrintable(tree->topLevelItem(i)->child(0)->text(0)));
    }
};

QTEST_MAIN(tst_ReceiveBed)
#include "tst_receiveBed.moc"
