// The mail record: value semantics, the two reset forms and the queued
// signal that carries it from a worker thread to the GUI thread.
#include "public/mail_message.h"

#include <QThread>
#include <functional>
#include <QtTest>

namespace {

// Every member away from its default, so a member a copy or a reset forgets
// shows up.
mail_message fullRecord()
{
    mail_message m;
    m.qstrMailID = QStringLiteral("INBOX-uid-42");
    m.bMailReadFlag = true;
    m.bMailStarFlag = true;
    m.bMailAttachMark = true;
    m.qstrMailSenderNick = QStringLiteral("Ann");
    m.qstrMailSubject = QStringLiteral("Subject \"quoted\" 100%");
    m.qstrMailDate = QStringLiteral("2024-03-04(Mon) 10:11:12");
    m.qstrMailSize = QStringLiteral("12KB");
    m.bMailIsEncrypt = true;
    m.qstrMailReceiver = QStringLiteral("Bob<bob@example.org>; Cy<cy@example.org>");
    m.qstrMailCC = QStringLiteral("Dee<dee@example.org>");
    m.qstrMailBCC = QStringLiteral("eve@example.org");
    m.qstrMailContent = QStringLiteral("<p>html</p>");
    m.qstrMailTextPlain = QStringLiteral("plain\r\ntext");
    m.qstrMailAttachment = QStringLiteral("/a/one.pdf\r\n/a/two.png");
    m.qstrMailSenderComplete = QStringLiteral("Ann<ann@example.org>");
    // False here because both resets must turn this flag on; a reset that forgot it would leave it
    // false and be caught.
    m.bMailIsNormalMail = false;
    m.bMailIsLock = true;
    m.qstrMailBoxType = QStringLiteral("Archive");
    m.bMailIsImportant = true;
    m.qstrMailEncryptedAttachName = QStringLiteral("abc123");
    m.qstrMailQuickReplyContent = QStringLiteral("thanks");
    m.qstrMailAttachmentID = QStringLiteral("att-1");
    m.qstrMailMessageID = QStringLiteral("id@example.org");
    m.bMailIsDecryptFail = true;
    m.bMailIsBurn = true;
    m.bMailIsDisableForwarding = true;
    m.qstrMailInReplyTo = QStringLiteral("<prev@example.org>");
    m.qstrMailReferenceID = QStringLiteral("<a@x> <b@x>");
    // False for the same reason: resetMailMessageForReceive() has to switch it on.
    m.bMailAttachmentDownload = false;
    return m;
}

// Checks the 27 of the 30 members that both resets treat alike: 25 are cleared or set, two are
// left alone. The ID, the box and the download flag differ between the two forms, so each caller
// checks those itself.
void checkResetCommon(const mail_message& m)
{
    QVERIFY(!m.bMailReadFlag);
    QVERIFY(!m.bMailStarFlag);
    QVERIFY(!m.bMailAttachMark);
    QVERIFY(!m.bMailIsEncrypt);
    QVERIFY(!m.bMailIsLock);
    QVERIFY(!m.bMailIsDecryptFail);
    QVERIFY(!m.bMailIsBurn);
    QVERIFY(!m.bMailIsDisableForwarding);
    // The one flag in this group that a reset sets to true.
    QVERIFY(m.bMailIsNormalMail);
    const QString texts[] = {m.qstrMailSenderNick, m.qstrMailSubject, m.qstrMailDate,
                             m.qstrMailSize, m.qstrMailReceiver, m.qstrMailCC, m.qstrMailBCC,
                             m.qstrMailContent, m.qstrMailTextPlain, m.qstrMailAttachment,
                             m.qstrMailSenderComplete, m.qstrMailEncryptedAttachName,
                             m.qstrMailQuickReplyContent, m.qstrMailMessageID,
                             m.qstrMailInReplyTo, m.qstrMailReferenceID};
    // The text left over is printed, and as each text in fullRecord() is different, it tells which
    // member was forgotten.
    for (const QString& t : texts)
        QVERIFY2(t.isEmpty(), qPrintable(t));
    // Gmail-only members are the Gmail receiver's business.
    QVERIFY(m.bMailIsImportant);
    QCOMPARE(m.qstrMailAttachmentID, QStringLiteral("att-1"));
}

// The sending side. It is moved to a worker thread, so its slot, when called through the event
// queue, emits from there.
class Emitter : public QObject
{
    Q_OBJECT
public:
    // Set before the worker starts and compared after it has stopped, so it needs no lock.
    mail_message mail;
signals:
    // The type is written as MailMessage because Qt finds the type of a queued argument by the
    // name in the signature, and that is the name looked up in registeredUnderItsName().
    void signalUpdateMailList(QString account, QString box, MailMessage mail);
public slots:
    void emitNow() { emit signalUpdateMailList(QStringLiteral("a@x.org"), mail.qstrMailBoxType, mail); }
};

// The receiving side. It stays in the test's thread and notes the thread each call arrives on,
// next to the record itself.
class Receiver : public QObject
{
    Q_OBJECT
public:
    QList<mail_message> got;
    QList<QThread*> threads;
public slots:
    void slotUpdateMailList(QString, QString, MailMessage mail)
    {
        got << mail;
        threads << QThread::currentThread();
    }
};

} // namespace

class TestMailMessage : public QObject
{
    Q_OBJECT
private slots:
    // Has to run before the queued signal test: Qt drops a queued call with a warning if it does
    // not know an argument's type.
    void initTestCase() { registerMailMessageMetaType(); }

    // A default record is not the same as a reset one: here bMailIsNormalMail is false, while both
    // resets set it to true.
    void defaultIsEmpty()
    {
        const mail_message m;
        QVERIFY(m.qstrMailID.isEmpty());
        QVERIFY(!m.bMailIsNormalMail);
        QVERIFY(!m.bMailAttachmentDownload);
        QVERIFY(m == mail_message());
        QVERIFY(m != fullRecord());
    }

    // Covers copy construction and assignment. The source is changed only after both copies are
    // taken, so a change that reached a copy would show as a difference from fullRecord().
    void copyIsIndependent()
    {
        mail_message a = fullRecord();
        const mail_message copy = a;
        mail_message assigned;
        assigned = a;
        a.qstrMailSubject = QStringLiteral("changed");
        a.bMailReadFlag = false;
        // The source holds false, so true is the value that makes a real change.
        a.bMailAttachmentDownload = true;
        QCOMPARE(copy.qstrMailSubject, fullRecord().qstrMailSubject);
        QVERIFY(copy.bMailReadFlag);
        QVERIFY(!copy.bMailAttachmentDownload);
        QVERIFY(copy == fullRecord());
        QVERIFY(assigned == fullRecord());
        QVERIFY(a != copy);
    }

    // Each member taken alone makes two records differ: equality looks at all thirty.
    void equalityCoversEveryMember()
    {
        const mail_message base = fullRecord();
        // Each function touches one member, appending to a text or flipping a flag, so the result
        // differs from the base whatever value that member had.
        QList<std::function<void(mail_message&)>> changes = {
            [](mail_message& m) { m.qstrMailID += 'x'; },
            [](mail_message& m) { m.bMailReadFlag = !m.bMailReadFlag; },
            [](mail_message& m) { m.bMailStarFlag = !m.bMailStarFlag; },
            [](mail_message& m) { m.bMailAttachMark = !m.bMailAttachMark; },
            [](mail_message& m) { m.qstrMailSenderNick += 'x'; },
            [](mail_message& m) { m.qstrMailSubject += 'x'; },
            [](mail_message& m) { m.qstrMailDate += 'x'; },
            [](mail_message& m) { m.qstrMailSize += 'x'; },
            [](mail_message& m) { m.bMailIsEncrypt = !m.bMailIsEncrypt; },
            [](mail_message& m) { m.qstrMailReceiver += 'x'; },
            [](mail_message& m) { m.qstrMailCC += 'x'; },
            [](mail_message& m) { m.qstrMailBCC += 'x'; },
            [](mail_message& m) { m.qstrMailContent += 'x'; },
            [](mail_message& m) { m.qstrMailTextPlain += 'x'; },
            [](mail_message& m) { m.qstrMailAttachment += 'x'; },
            [](mail_message& m) { m.qstrMailSenderComplete += 'x'; },
            [](mail_message& m) { m.bMailIsNormalMail = !m.bMailIsNormalMail; },
            [](mail_message& m) { m.bMailIsLock = !m.bMailIsLock; },
            [](mail_message& m) { m.qstrMailBoxType += 'x'; },
            [](mail_message& m) { m.bMailIsImportant = !m.bMailIsImportant; },
            [](mail_message& m) { m.qstrMailEncryptedAttachName += 'x'; },
            [](mail_message& m) { m.qstrMailQuickReplyContent += 'x'; },
            [](mail_message& m) { m.qstrMailAttachmentID += 'x'; },
            [](mail_message& m) { m.qstrMailMessageID += 'x'; },
            [](mail_message& m) { m.bMailIsDecryptFail = !m.bMailIsDecryptFail; },
            [](mail_message& m) { m.bMailIsBurn = !m.bMailIsBurn; },
            [](mail_message& m) { m.bMailIsDisableForwarding = !m.bMailIsDisableForwarding; },
            [](mail_message& m) { m.qstrMailInReplyTo += 'x'; },
            [](mail_message& m) { m.qstrMailReferenceID += 'x'; },
            [](mail_message& m) { m.bMailAttachmentDownload = !m.bMailAttachmentDownload; },
        };
        // A new member needs its own function above, a higher count here and a value in
        // fullRecord().
        QCOMPARE(changes.size(), 30);
        for (int i = 0; i < changes.size(); ++i) {
            // Starts from a fresh copy each time, so that changes do not add up and hide a member
            // that equality ignores.
            mail_message m = base;
            changes[i](m);
            // The number printed is the place in the list, starting at one: 3 stands for
            // bMailStarFlag.
            QVERIFY2(m != base, qPrintable(QString::number(i + 1)));
        }
    }

    // This form takes the new ID from its argument, sets the box to INBOX whatever it was
    // ("Archive" here), and turns the download flag on.
    void receiveReset()
    {
        mail_message m = fullRecord();
        resetMailMessageForReceive(m, QStringLiteral("UIDL-7"));
        checkResetCommon(m);
        QCOMPARE(m.qstrMailID, QStringLiteral("UIDL-7"));
        QCOMPARE(m.qstrMailBoxType, QStringLiteral("INBOX"));
        QVERIFY(m.bMailAttachmentDownload);
    }

    // This form empties the ID, keeps the box and leaves the download flag off.
    void headerOnlyReset()
    {
        mail_message m = fullRecord();
        // Any box but INBOX serves here: a reset that forced INBOX, as the receive form does,
        // would fail.
        m.qstrMailBoxType = QStringLiteral("&UXZO1mWHTvZZOQ-");
        resetMailMessageHeaderOnly(m);
        checkResetCommon(m);
        QVERIFY(m.qstrMailID.isEmpty());
        QCOMPARE(m.qstrMailBoxType, QStringLiteral("&UXZO1mWHTvZZOQ-"));
        QVERIFY(!m.bMailAttachmentDownload);
    }

    void registeredUnderItsName()
    {
        const int id = QMetaType::type("MailMessage");
        QVERIFY(id != QMetaType::UnknownType);
        // The name and the C++ type must lead to the same id, otherwise a lookup by name would
        // describe another type.
        QCOMPARE(id, qMetaTypeId<mail_message>());
        // Construct by copy and by default, as the queued events need.
        const mail_message src = fullRecord();
        // create() returns untyped memory that the caller owns, so each object is given back
        // through destroy() with the same id.
        void* copy = QMetaType::create(id, &src);
        void* blank = QMetaType::create(id);
        QVERIFY(*static_cast<mail_message*>(copy) == src);
        QVERIFY(*static_cast<mail_message*>(blank) == mail_message());
        QMetaType::destroy(id, copy);
        QMetaType::destroy(id, blank);
    }

    void queuedSignalDeliversEqualRecord_data()
    {
        QTest::addColumn<bool>("blank");
        QTest::newRow("every member set") << false;
        QTest::newRow("default record") << true;
    }
    // The record travels from emitNow() in the worker, through the event queue, to the slot in the
    // test's thread. The connection is queued because the two threads differ at the moment of the
    // emit.
    void queuedSignalDeliversEqualRecord()
    {
        QFETCH(bool, blank);
        QThread worker;
        Emitter emitter;
        emitter.mail = blank ? mail_message() : fullRecord();
        // Must happen before the emit is requested, or the signal would be sent from the test's
        // own thread and delivered directly.
        emitter.moveToThread(&worker);
        Receiver receiver;
        // By signature, as the forms connect to the receivers.
        QVERIFY(connect(&emitter, SIGNAL(signalUpdateMailList(QString,QString,MailMessage)),
                        &receiver, SLOT(slotUpdateMailList(QString,QString,MailMessage))));
        worker.start();
        // Queued so that emitNow() runs in the worker; a plain call would run it in this thread.
        QMetaObject::invokeMethod(&emitter, "emitNow", Qt::QueuedConnection);
        // Keeps the event loop of this thread running while it waits, which is what delivers the
        // queued call to the receiver.
        QTRY_COMPARE(receiver.got.size(), 1);
        worker.quit();
        // The thread must have ended before the objects go out of scope, since Qt aborts when a
        // running QThread is destroyed.
        QVERIFY(worker.wait(5000));
        QCOMPARE(receiver.threads.first(), QThread::currentThread());
        QVERIFY(receiver.got.first() == emitter.mail);
        QCOMPARE(receiver.got.first().qstrMailAttachment, emitter.mail.qstrMailAttachment);
    }
};

// Gives the test a QCoreApplication, which is enough for the event loop used above and needs no
// display.
QTEST_GUILESS_MAIN(TestMailMessage)
#include "tst_mailMessage.moc"
