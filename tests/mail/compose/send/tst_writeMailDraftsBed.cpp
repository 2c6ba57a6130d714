// Drafts of a compose window opened from the mail page, against the bed's
// Dovecot with the real upload job: after three saves (one right after
// another, the earlier copy still on its way) the server's Drafts folder
// holds the draft once, and the window's id and the local row follow the
// server's UID.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>

#include "mail/mailpage/bedSupport.h"
#include "common/editorSurfaces.h"
#include "mail/message/parser/parserTestUtil.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/compose/WriteMail.h"
#include "mail/compose/editorSurface.h"
#include "public/dialogRunner.h"
#include "public/fontSubstitutes.h"
#include "public/getUserAccountInfo.h"
#include "public/installPaths.h"

using namespace imapTest;

namespace {

QStringList draftRows(const QString& account)
{
    return operateDB().getStringListBySql(account,
                                          QStringLiteral("SELECT mailid FROM mailInfoTable WHERE boxtype='Drafts'"));
}

// Returns the first compose window found, so no more than one may be open. The test deletes its
// window at the end for that reason.
WriteMail* openedComposeWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<WriteMail*>(top))
            return w;
    return nullptr;
}

// The page answers the window's newest draft request.
void answerDraft(WriteMail* w, const QString& html)
{
    // Requests are answered by their id. Taking the last one matters when several are open, since
    // an earlier id would belong to an older save.
    const QStringList asked = w->pendingDraftAnswers();
    QVERIFY(!asked.isEmpty());
    w->slotGetTextHtmlForDraftFromJS(html, asked.last());
}

} // namespace

class tst_writeMailDraftsBed : public QObject
{
    Q_OBJECT
    QWidget* m_host = nullptr;

private slots:
    void initTestCase()
    {
        // A skip here, before any test has run, skips all of them.
        if (!Bed::available())
            QSKIP("the mail-server bed is not configured");
        pageBed::setUp();
        // Checks that fail in the helper do not leave this function by themselves.
        if (QTest::currentTestFailed())
            return;
        EditorSurface::setFactoryForTests([](QWidget* parent) { return new QuietSurface(parent); });
    }

    void cleanupTestCase()
    {
        delete m_host;
        DialogRunner::setAnswerer({});
    }

    void threeSavesLeaveOneServerDraft_data()
    {
        QTest::addColumn<bool>("forbidForwarding");
        QTest::newRow("plain") << false;
        // Its file carries an ending its row does not: the row still follows.
        QTest::newRow("encrypted, forwarding forbidden") << true;
    }

    void threeSavesLeaveOneServerDraft()
    {
        QFETCH(bool, forbidForwarding);
        // Each row gets a user of its own, so its Drafts folder starts empty with fresh UIDs. The
        // last check of the test depends on that.
        const bed::User user = bed::addUser(forbidForwarding ? QStringLiteral("drafts-enc") : QStringLiteral("drafts"));
        const QString me = user.address;
        QVERIFY(!Bed::doveadm({"mailbox", "create", "-u", me, "Drafts"}).isNull());
        createAccount(me, bed::host(), bed::port("imap"), false);
        QVERIFY(pageBed::signInRow(me, QStringLiteral("IMAP"), user.password));
        QVERIFY(mailPageTest::writeLoginLines({me}));

        // The page of the previous row lives until here, or until cleanupTestCase() for the last
        // row.
        delete m_host;
        m_host = new QWidget;
        auto* form = mailPageTest::showMailPage(m_host);

        form->openWriteMailWindow(QSqlRecord(), 0, QStringLiteral("INBOX"), me);
        QPointer<WriteMail> w = openedComposeWindow();
        QVERIFY(w);
        // The keys have to be in place before the first save, which already goes out encrypted in
        // this row.
        if (forbidForwarding) {
            const parsertest::KeyPair keys = parsertest::makeKeyPair();
            setAccountKeyData(me, {keys.privateBody, keys.publicBody}, {});
        }
        // Both boxes are set in both rows, so the plain row does not depend on the window's
        // defaults.
        w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->setChecked(forbidForwarding);
        w->findChild<QCheckBox*>(QStringLiteral("checkBoxDisableForwarding"))->setChecked(forbidForwarding);
        w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText(QStringLiteral("bob@tavix.test"));
        w->addPendingAddresses();
        w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->setText(QStringLiteral("Draft plans"));

        // Called directly instead of waiting for the timer. The slot asks the page for the text;
        // the save goes on when answerDraft() hands the HTML in.
        w->slotAutoSaveTimeOut();
        answerDraft(w, QStringLiteral("<p>first</p>"));
        // The id takes this prefix once the upload has given the draft a server UID, so this waits
        // for the complete round trip.
        QVERIFY(pageBed::waitFor([&] { return w->mailId().startsWith(QLatin1String("Drafts-uid-")); }));
        QCOMPARE(Bed::uids(me, QStringLiteral("Drafts")).size(), 1);

        // Two more, the second while the first of them is still going up.
        w->slotAutoSaveTimeOut();
        answerDraft(w, QStringLiteral("<p>second</p>"));
        w->slotAutoSaveTimeOut();
        answerDraft(w, QStringLiteral("<p>third</p>"));

        // Kept to recognise when the window has moved on from its first server copy.
        const QString firstServerId = QStringLiteral("Drafts-uid-") + Bed::uids(me, QStringLiteral("Drafts")).first();
        // The three waits build on each other: the window stops saving, the jobs run out and the
        // id changes, then the server's list agrees. A single check could hit a moment when the
        // old and the new copy are both in the folder.
        QVERIFY(pageBed::waitFor([&] { return !w->isSavingDraft(); }));
        QVERIFY(pageBed::waitFor([&] { return form->runningPublicJobs().isEmpty() && w->mailId() != firstServerId; }));
        QVERIFY(pageBed::waitFor([&] {
            const QStringList uids = Bed::uids(me, QStringLiteral("Drafts"));
            return uids.size() == 1 && w->mailId() == QStringLiteral("Drafts-uid-") + uids.first();
        }));
        const QString uid = Bed::uids(me, QStringLiteral("Drafts")).first();
        // One row for three saves: it must have been carried over to the new UID, with no row left
        // under an earlier id.
        QCOMPARE(draftRows(me), QStringList{QStringLiteral("Drafts-uid-") + uid});
        const QSqlRecord row = operateDB().getMailRecordByMailID(me, w->mailId());
        // The row holds readable HTML in both cases, also where the draft itself is encrypted.
        QCOMPARE(row.value("content").toString(), QStringLiteral("<p>third</p>"));
        QCOMPARE(row.value("isdisableforwarding").toBool(), forbidForwarding);
        // The copy kept is the last one uploaded.
        QCOMPARE(uid, QStringLiteral("3"));
        // Leaves no compose window behind for openedComposeWindow() to find in the next row.
        delete w.data();
    }
};

QTEST_MAIN(tst_writeMailDraftsBed)
#include "tst_writeMailDraftsBed.moc"
