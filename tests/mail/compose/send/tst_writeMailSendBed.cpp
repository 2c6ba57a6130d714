// Send from a filled compose window through the bed's Postfix, over the
// submission port with STARTTLS and over implicit TLS, plain and encrypted:
// the To, Cc and Bcc recipients each receive the mail, and it reads as it
// was composed. A refused login leaves the row in Sending. Cancel at each
// stage of the transfer delivers the mail at most once, and the window
// shows what the server did; a server that cannot be reached is told; a
// forwarded attachment arrives under its own name.

#include "thread/bedSupport.h"
#include "common/editorSurfaces.h"
#include "mail/message/parser/parserTestUtil.h"

#include "mail/message/MimeParse.h"
#include "mail/compose/WriteMail.h"
#include "mail/compose/editorSurface.h"
#include "public/MsgBox.h"
#include "public/dialogRunner.h"
#include "public/constants.h"
#include "public/installPaths.h"
#include "public/operateDB.h"
#include "thread/ThreadPOP.h"
#include "thread/jobs/MailJobs.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QLabel>
#include <QScopeGuard>
#include <QSqlField>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <curl/curl.h>

namespace {

// Deliveries of mails with this subject in the user's INBOX, as the bed's
// Dovecot lists them.
int deliveries(const bed::User& u, const QString& subject)
{
    // Each match comes back as one "hdr.subject: ..." line, so counting that prefix plus the
    // subject counts mails. The match is a plain substring: a longer subject that begins with this
    // one would be counted too.
    const bed::Result r = bed::run({QStringLiteral("fetch"), u.address, QStringLiteral("hdr.subject"),
                                    QStringLiteral("mailbox"), QStringLiteral("INBOX"), QStringLiteral("all")});
    // -1 is neither "none" nor "one": a failed command fails the caller's comparison instead of
    // passing for an empty mailbox, and settled() simply tries again.
    if (r.code != 0)
        return -1;
    return QString::fromUtf8(r.out).count(QStringLiteral("hdr.subject: ") + subject);
}

// Waits until a mail sent after the one in question has arrived: Postfix
// has then dealt with everything handed to it before.
bool settled(const bed::User& from, const bed::User& to)
{
    // The time in milliseconds keeps this sentinel apart from one an earlier call left in the same
    // mailbox.
    const QString sentinel = QStringLiteral("sentinel ") + QString::number(QDateTime::currentMSecsSinceEpoch());
    if (!bed::sendThroughPostfix(from, to.address, sentinel))
        return false;
    // 300 rounds of 100 ms give the sentinel at least 30 seconds to arrive; the fetch commands add
    // their own time to that.
    for (int i = 0; i < 300; ++i) {
        if (deliveries(to, sentinel) == 1)
            return true;
        // qWait keeps the event loop turning, so the window and its transfer can go on meanwhile.
        QTest::qWait(100);
    }
    return false;
}

// Gives an empty string for a null box or one without the label, so a test that looks for a text
// in it fails with a message instead of crashing.
QString textOf(QWidget* box)
{
    auto* label = box ? box->findChild<QLabel*>(QStringLiteral("labelMessage")) : nullptr;
    return label ? label->text() : QString();
}

// Finds a box that is no child of the compose window, which may be gone after a successful send.
// Hidden boxes are passed over. The result is null when no visible widget has the name, or when
// the first one that has it is not a MsgBox.
MsgBox* topLevelBox(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == name && top->isVisible())
            return qobject_cast<MsgBox*>(top);
    return nullptr;
}

} // namespace

// Each test makes its own bed users and stores, lets filledWindow() or prepared() build a window
// and press Send, and then waits for signalSendMailOver, whose second argument tells success. The
// spy is attached only after Send was pressed, so the tests count on that signal coming later,
// from the event loop. A window whose send failed stays open and is deleted by the test.
class TestWriteMailSendBed : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    // A member, because an installed translator has to live as long as the application uses it.
    QTranslator english;

    // Fills in all fields, presses Send and plays the editor page's part by handing over both
    // texts. The window is returned while its mail is still on the way; after a failed send the
    // caller has to delete it.
    WriteMail* filledWindow(const QString& from, const QString& to, const QString& cc, const QString& bcc,
                            const QString& subject, bool encrypt)
    {
        // WriteOnly truncates the file, so the list names this sender alone, whatever an earlier
        // test wrote. It is written before the window is built.
        QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
        if (list.open(QIODevice::WriteOnly))
            list.write(from.toUtf8() + "\r\n");
        list.close();
        auto* w = new WriteMail(QSqlRecord(), 0, QString(), from);
        // To and Bcc carry a display name and Cc is a bare address, so both ways of writing a
        // recipient pass through the window.
        w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText("To Person <" + to + ">");
        w->findChild<QLineEdit*>(QStringLiteral("lineEditCC"))->setText(cc);
        w->findChild<QLineEdit*>(QStringLiteral("lineEditBCC"))->setText("Hidden <" + bcc + ">");
        w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->setText(subject);
        w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->setChecked(encrypt);
        w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSend"))->click();
        // Nothing in the test's editor surface types a text, so the answers the page would give
        // are passed in here, the plain one first. Both contain the subject, which lets the
        // receiving side recognise the body.
        w->slotGetTextPlainFromJS(QStringLiteral("Hello plain ") + subject);
        w->slotGetTextHtmlFromJS(QStringLiteral("<p>Hello html ") + subject + QStringLiteral("</p>"));
        return w;
    }

private slots:
    void initTestCase()
    {
        bed::useBedDataFolder(dir);
        // A check that fails inside a helper only returns from that helper. Without this test the
        // set-up would run on with no data folder.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(bed::useBedInstallSettings(dir.path()));
        // Called here, before the first transfer starts a thread, because libcurl's global set-up
        // is not thread-safe in every build.
        curl_global_init(CURL_GLOBAL_ALL);
        registerMailMessageMetaType();
        // Has to be in place before the first WriteMail is built, since the window gets its editor
        // from this factory.
        EditorSurface::setFactoryForTests([](QWidget* parent) { return new QuietSurface(parent); });
        // The boxes in English, so that a cause can be read.
        QVERIFY(english.load(installPath(QStringLiteral("language/lang_EN.qm"))));
        QCoreApplication::installTranslator(&english);
    }
    void cleanupTestCase()
    {
        QCoreApplication::removeTranslator(&english);
        curl_global_cleanup();
    }
    // Runs after every row, also after a failed one. The progress hook refers to local variables
    // of cancelAtEachStage() and must not be there for the next transfer, and a success box left
    // open would be found by topLevelBox() in a later row.
    void cleanup()
    {
        jobs::setSendProgressHookForTests({});
        // topLevelWidgets() returns a list of its own, so deleting boxes while walking through it
        // does not disturb the loop.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<MsgBox*>(top))
                delete top;
    }

    void sendAndReceive_data()
    {
        // The port column holds the service name that bed::port() turns into a number. sendSsl is
        // false where the connection starts plain and is upgraded by STARTTLS, and true where TLS
        // is there from the first byte.
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("sendSsl");
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("587 STARTTLS") << "submission" << false << false;
        QTest::newRow("465") << "submissions" << true << false;
        QTest::newRow("587 STARTTLS encrypted") << "submission" << false << true;
        QTest::newRow("465 encrypted") << "submissions" << true << true;
    }
    void sendAndReceive()
    {
        QFETCH(QString, port);
        QFETCH(bool, sendSsl);
        QFETCH(bool, encrypted);
        const QString sendPort = bed::port(port.toLatin1().constData());
        const bed::User from = bed::addUser("wm-from"), to = bed::addUser("wm-to"), cc = bed::addUser("wm-cc"),
                        bcc = bed::addUser("wm-bcc");
        // The sender's store has both a receiving and a sending server. The three recipients below
        // only fetch, so theirs go without a sending server.
        QVERIFY(bed::makeStore(from.address, from.password, bed::host(), bed::port("pop3s"), true, bed::host(),
                               sendPort, sendSsl));
        for (const bed::User* u : {&to, &cc, &bcc})
            QVERIFY(bed::makeStore(u->address, u->password, bed::host(), bed::port("pop3s"), true));
        // Only the sender gets a key pair, private part first, and it gets it before the window is
        // built.
        if (encrypted) {
            const parsertest::KeyPair keys = parsertest::makeKeyPair();
            setAccountKeyData(from.address, {keys.privateBody, keys.publicBody}, {"1", "x"});
        }
        // The non-ASCII characters have to survive the encoding of the Subject header, and the
        // same text is also looked for in the HTML body.
        const QString subject = QString::fromUtf8("Quarterly \xe6\x8a\xa5\xe5\x91\x8a ") + port;

        QPointer<WriteMail> w = filledWindow(from.address, to.address, cc.address, bcc.address, subject, encrypted);
        QSignalSpy over(w.data(), &WriteMail::signalSendMailOver);
        // The id is read now because the window deletes itself once the mail is out, and the
        // database row is looked up by this id afterwards.
        const QString id = w->sendId();
        QTRY_COMPARE_WITH_TIMEOUT(over.size(), 1, 120000);
        QCOMPARE(over.first().at(1).toBool(), true);
        QCOMPARE(operateDB().getMailRecordByMailID(from.address, id).value("boxtype").toString(), mailboxSent);
        // Delivers pending deleteLater() requests at once, so that the QPointer can show whether
        // the window is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(w.isNull());

        for (const bed::User* u : {&to, &cc, &bcc}) {
            // The mailbox is asked first because receiveAll() fetches what is there at that
            // moment; called too early it would give an empty list.
            QTRY_VERIFY2_WITH_TIMEOUT(bed::deliveredCount(*u) > 0, qPrintable(u->address), 30000);
            const QList<mail_message> got = bed::receiveAll(*u);
            QCOMPARE(got.size(), 1);
            const mail_message& m = got.first();
            QCOMPARE(m.qstrMailSubject, subject);
            QCOMPARE(m.bMailIsEncrypt, encrypted);
            QVERIFY2(m.qstrMailContent.contains("<p>Hello html " + subject + "</p>"), qPrintable(m.qstrMailContent));
            QVERIFY(m.qstrMailTextPlain.contains("Hello plain"));
            // All three recipients, the Bcc one included, see the To and Cc addresses and an empty
            // Bcc.
            QVERIFY2(m.qstrMailReceiver.contains(to.address), qPrintable(m.qstrMailReceiver));
            QVERIFY(m.qstrMailCC.contains(cc.address));
            QVERIFY(m.qstrMailBCC.isEmpty());
            QVERIFY(m.qstrMailSenderComplete.contains(from.address));
            // The parsed fields could hide a header the parser skips, so the stored raw text,
            // where there is one, is searched for the Bcc address as well.
            QFile raw(MimeParse::storedCopyPath(u->address, m.qstrMailID));
            if (raw.open(QIODevice::ReadOnly))
                QVERIFY(!raw.readAll().contains(bcc.address.toUtf8()));
        }
    }

    void refusedSendKeepsRow()
    {
        const bed::User from = bed::addUser("wm-refused"), to = bed::addUser("wm-refused-to");
        // The server is real and reachable, only the password is wrong, so it is the login that
        // ends this send.
        QVERIFY(bed::makeStore(from.address, from.password + "wrong", bed::host(), bed::port("pop3s"), true,
                               bed::host(), bed::port("submission"), false));
        QPointer<WriteMail> w = filledWindow(from.address, to.address, QString(), QStringLiteral("x@example.org"),
                                             QStringLiteral("refused"), false);
        QSignalSpy over(w.data(), &WriteMail::signalSendMailOver);
        const QString id = w->sendId();
        QTRY_COMPARE_WITH_TIMEOUT(over.size(), 1, 120000);
        QCOMPARE(over.first().at(1).toBool(), false);
        // The row stays in Sending, so the mail is not lost with the failed attempt.
        QCOMPARE(operateDB().getMailRecordByMailID(from.address, id).value("boxtype").toString(),
                 QStringLiteral("Sending"));
        QVERIFY(!w.isNull());
        delete w.data();
    }

    // Cancel stops the transfer before the mail's final dot, or waits for
    // the server's answer to the whole mail: delivered at most once, and
    // the box says what happened.
    void cancelAtEachStage_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("before connecting") << "box" << false;
        QTest::newRow("in the middle of the data") << "half" << false;
        QTest::newRow("after the final dot") << "all" << true;
    }
    void cancelAtEachStage()
    {
        QFETCH(QString, stage);
        QFETCH(bool, delivered);
        const bed::User from = bed::addUser("wm-cancel"), to = bed::addUser("wm-cancel-to");
        QVERIFY(bed::makeStore(from.address, from.password, bed::host(), bed::port("pop3s"), true, bed::host(),
                               bed::port("submission"), false));
        QVERIFY(bed::makeStore(to.address, to.password, bed::host(), bed::port("pop3s"), true));
        // Big enough that the data go out in many pieces.
        const QString attachment = dir.filePath(QStringLiteral("cancel-%1.bin").arg(stage));
        {
            QFile f(attachment);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // 3 MiB are 3145728 bytes before encoding, enough for progress reports to fall between
            // half and all of the message.
            f.write(bed::filler(3 * 1024 * 1024));
        }
        // Declared before the hook, which captures it by reference, and filled only when
        // prepared() returns.
        QPointer<WriteMail> w;
        // Atomic because the hook writes it on the transfer's thread and the test reads it on the
        // main thread. It also keeps the hook from cancelling twice.
        std::atomic<bool> cancelled{false};
        if (stage != QLatin1String("box")) {
            // From the transfer's own thread, at the byte the row names: the
            // window's Cancel runs before the transfer goes on. "all": the
            // whole message went out and the server's answer is awaited.
            const bool atEnd = stage == QLatin1String("all");
            // With a total of 4000000 bytes, the "half" row acts on the first report from 2000000
            // up to 3999999, and the "all" row on the first report of 4000000. Reports with no
            // total yet are ignored.
            jobs::setSendProgressHookForTests([&w, &cancelled, atEnd](qint64 sent, qint64 total) {
                if (cancelled || total <= 0 || (atEnd ? sent < total : (sent < total / 2 || sent >= total)))
                    return;
                cancelled = true;
                // The blocking call holds the transfer until cancelSend() has run, so the byte
                // position is still the one chosen above. It needs the hook to be on another
                // thread than the application, or it would wait for itself. The QPointer is read
                // only on the main thread, where the window lives and dies.
                QMetaObject::invokeMethod(qApp, [&w] { if (w) w->cancelSend(); }, Qt::BlockingQueuedConnection);
            });
        } else {
            // Cancel pressed the moment the sending box appears.
            DialogRunner::setAnswerer([&cancelled](QDialog*) {
                cancelled = true;
                return int(QDialog::Rejected);
            });
        }
        // A failing check returns from the function at once, and the guard clears the answerer
        // even then. It is declared after cancelled and so runs before that variable, which the
        // answerer refers to, is destroyed.
        const auto noAnswerer = qScopeGuard([] { DialogRunner::setAnswerer({}); });
        const QString subject = QStringLiteral("cancel ") + stage;
        w = prepared(from.address, to.address, subject, {attachment});
        QSignalSpy over(w.data(), &WriteMail::signalSendMailOver);
        const QString id = w->sendId();
        QVERIFY(w->isSending() || !over.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(over.size(), 1, 120000);
        // Proves that the stage was reached. Without it the "after the final dot" row would also
        // pass as an ordinary send that nobody cancelled.
        QVERIFY(cancelled);
        QCOMPARE(over.first().at(1).toBool(), delivered);
        QCOMPARE(operateDB().getMailRecordByMailID(from.address, id).value("boxtype").toString(),
                 delivered ? mailboxSent : mailboxSending);
        // A count of 0 means something only after Postfix has worked through its queue, so the
        // sentinel has to arrive before the deliveries are counted.
        QVERIFY(settled(from, to));
        QCOMPARE(deliveries(to, subject), delivered ? 1 : 0);
        if (delivered) {
            QVERIFY(topLevelBox(QStringLiteral("sendSuccessBox")));
        } else {
            QVERIFY(w);
            // The failure box is a child of the window, unlike the success box, which is looked up
            // among the top-level windows.
            MsgBox* box = w->findChild<MsgBox*>(QStringLiteral("sendFailedBox"));
            QVERIFY(box);
            QVERIFY2(textOf(box).contains(WriteMail::sendFailureText(int(jobs::SendFailure::Stopped))),
                     qPrintable(textOf(box)));
            // The mail stays in the window for another try.
            QVERIFY(!w->isSending());
            delete w.data();
        }
    }

    void unreachableServerIsTold()
    {
        const bed::User from = bed::addUser("wm-down"), to = bed::addUser("wm-down-to");
        // The receiving side of the account is in order; only the sending port has no listener, so
        // the failure must be told as Unreachable.
        QVERIFY(bed::makeStore(from.address, from.password, bed::host(), bed::port("pop3s"), true, bed::host(),
                               bed::closedPort(), false));
        QPointer<WriteMail> w = prepared(from.address, to.address, QStringLiteral("nobody listens"), {});
        QSignalSpy over(w.data(), &WriteMail::signalSendMailOver);
        const QString id = w->sendId();
        QTRY_COMPARE_WITH_TIMEOUT(over.size(), 1, 120000);
        QCOMPARE(over.first().at(1).toBool(), false);
        QVERIFY(w);
        MsgBox* box = w->findChild<MsgBox*>(QStringLiteral("sendFailedBox"));
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QVERIFY2(textOf(box).contains(WriteMail::sendFailureText(int(jobs::SendFailure::Unreachable))),
                 qPrintable(textOf(box)));
        QCOMPARE(operateDB().getMailRecordByMailID(from.address, id).value("boxtype").toString(), mailboxSending);
        delete w.data();
    }

    void forwardedAttachmentKeepsItsName()
    {
        const bed::User from = bed::addUser("wm-fw"), to = bed::addUser("wm-fw-to");
        QVERIFY(bed::makeStore(from.address, from.password, bed::host(), bed::port("pop3s"), true, bed::host(),
                               bed::port("submission"), false));
        QVERIFY(bed::makeStore(to.address, to.password, bed::host(), bed::port("pop3s"), true));
        // As the receiver stored it: a seed, "-a-" and the name it came with.
        QDir().mkpath(dir.filePath(QStringLiteral("Download")));
        // The original name contains "-a" itself, so cutting at the last "-a" would leave only
        // ".png". The whole "-a-" after the seed has to be the separator, which gives
        // "draft-a.png".
        const QString stored = dir.filePath(QStringLiteral("Download/ed17c97285cb5842-a-draft-a.png"));
        {
            QFile f(stored);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("picture bytes");
        }
        // The record is built by hand in place of a database row. The fields are appended first
        // because setValue() with an unknown name does nothing.
        QSqlRecord source;
        for (const char* name : {"mailid", "sendercomplete", "subject", "content", "attachment", "boxtype"})
            source.append(QSqlField(QLatin1String(name), QVariant::String));
        source.setValue("mailid", "INBOX-uid-9");
        source.setValue("sendercomplete", "A <a@example.org>");
        source.setValue("subject", "Pictures");
        source.setValue("content", "<p>see</p>");
        source.setValue("attachment", stored);
        source.setValue("boxtype", mailboxInbox);
        // With an empty subject and no files, the subject field is left alone and the only
        // attachment is the one from the forwarded mail.
        QPointer<WriteMail> w = prepared(from.address, to.address, QString(), {}, source);
        QSignalSpy over(w.data(), &WriteMail::signalSendMailOver);
        QTRY_COMPARE_WITH_TIMEOUT(over.size(), 1, 120000);
        QCOMPARE(over.first().at(1).toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(bed::deliveredCount(to) > 0, 30000);
        const QList<mail_message> got = bed::receiveAll(to);
        QCOMPARE(got.size(), 1);
        // The name is checked in the raw message, as it travelled, because the recipient's own
        // storing puts a seed in front of it again.
        QFile raw(MimeParse::storedCopyPath(to.address, got.first().qstrMailID));
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        QVERIFY2(bytes.contains("filename=\"draft-a.png\""), bytes.left(4000).constData());
        QVERIFY(!bytes.contains("ed17c97285cb5842"));
    }

private:
    // A window sending a plain mail from `from` to `to` with these
    // attachments; forwarding `source` when it is given.
    WriteMail* prepared(const QString& from, const QString& to, const QString& subject, const QStringList& files,
                        const QSqlRecord& source = QSqlRecord())
    {
        QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
        if (list.open(QIODevice::WriteOnly))
            list.write(from.toUtf8() + "\r\n");
        list.close();
        // An empty record means a new mail: type 0 and no source box. With a record it is a
        // forward, type 3, from the inbox.
        auto* w = new WriteMail(source, source.isEmpty() ? 0 : 3, source.isEmpty() ? QString() : mailboxInbox, from);
        if (!source.isEmpty())
            w->loadSourceMail();
        // Set after the source mail was loaded, so it replaces whatever loading may have put
        // there.
        w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText(to);
        if (!subject.isEmpty())
            w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->setText(subject);
        // Switched off explicitly, since the window can open with encryption already checked.
        w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->setChecked(false);
        if (!files.isEmpty())
            w->addAttachments(files);
        // The attachments have to be in the window before this click, and the two page answers
        // follow it, as in filledWindow().
        w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSend"))->click();
        w->slotGetTextPlainFromJS(QStringLiteral("plain"));
        w->slotGetTextHtmlFromJS(QStringLiteral("<p>html</p>"));
        return w;
    }
};

// The tests open widgets, so the main function made here has to create a full QApplication.
QTEST_MAIN(TestWriteMailSendBed)
#include "tst_writeMailSendBed.moc"
