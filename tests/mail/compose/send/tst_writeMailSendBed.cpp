// Send from a filled compose window through the bed's Postfix, over the
// submission port with STARTTLS and over implicit TLS, plain and encrypted:
// the To, Cc and Bcc recipients each receive the mail, and it reads as it
// was composed. A refused login leaves the row in Sending.

#include "thread/bedSupport.h"
#include "common/editorSurfaces.h"
#include "mail/message/parser/parserTestUtil.h"

#include "mail/message/MimeParse.h"
#include "mail/compose/WriteMail.h"
#include "mail/compose/editorSurface.h"
#include "public/constants.h"
#include "public/operateDB.h"
#include "thread/ThreadPOP.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <curl/curl.h>

namespace {

} // namespace

class TestWriteMailSendBed : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    WriteMail* filledWindow(const QString& from, const QString& to, const QString& cc, const QString& bcc,
                            const QString& subject, bool encrypt)
    {
        QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
        if (list.open(QIODevice::WriteOnly))
            list.write(from.toUtf8() + "\r\n");
        list.close();
        auto* w = new WriteMail(QSqlRecord(), 0, QString(), from);
        w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText("To Person <" + to + ">");
        w->findChild<QLineEdit*>(QStringLiteral("lineEditCC"))->setText(cc);
        w->findChild<QLineEdit*>(QStringLiteral("lineEditBCC"))->setText("Hidden <" + bcc + ">");
        w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->setText(subject);
        w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->setChecked(encrypt);
        w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSend"))->click();
        w->slotGetTextPlainFromJS(QStringLiteral("Hello plain ") + subject);
        w->slotGetTextHtmlFromJS(QStringLiteral("<p>Hello html ") + subject + QStringLiteral("</p>"));
        return w;
    }

private slots:
    void initTestCase()
    {
        bed::useBedDataFolder(dir);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(bed::useBedInstallSettings(dir.path()));
        curl_global_init(CURL_GLOBAL_ALL);
        registerMailMessageMetaType();
        EditorSurface::setFactoryForTests([](QWidget* parent) { return new QuietSurface(parent); });
    }
    void cleanupTestCase() { curl_global_cleanup(); }

    void sendAndReceive_data()
    {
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
        QVERIFY(bed::makeStore(from.address, from.password, bed::host(), bed::port("pop3s"), true, bed::host(),
                               sendPort, sendSsl));
        for (const bed::User* u : {&to, &cc, &bcc})
            QVERIFY(bed::makeStore(u->address, u->password, bed::host(), bed::port("pop3s"), true));
        if (encrypted) {
            const parsertest::KeyPair keys = parsertest::makeKeyPair();
            setAccountKeyData(from.address, {keys.privateBody, keys.publicBody}, {"1", "x"});
        }
        const QString subject = QString::fromUtf8("Quarterly \xe6\x8a\xa5\xe5\x91\x8a ") + port;

        QPointer<WriteMail> w = filledWindow(from.address, to.address, cc.address, bcc.address, subject, encrypted);
        QSignalSpy over(w.data(), &WriteMail::signalSendMailOver);
        const QString id = w->sendId();
        QTRY_COMPARE_WITH_TIMEOUT(over.size(), 1, 120000);
        QCOMPARE(over.first().at(1).toBool(), true);
        QCOMPARE(operateDB().getMailRecordByMailID(from.address, id).value("boxtype").toString(), mailboxSent);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(w.isNull());

        for (const bed::User* u : {&to, &cc, &bcc}) {
            QTRY_VERIFY2_WITH_TIMEOUT(bed::deliveredCount(*u) > 0, qPrintable(u->address), 30000);
            const QList<mail_message> got = bed::receiveAll(*u);
            QCOMPARE(got.size(), 1);
            const mail_message& m = got.first();
            QCOMPARE(m.qstrMailSubject, subject);
            QCOMPARE(m.bMailIsEncrypt, encrypted);
            QVERIFY2(m.qstrMailContent.contains("<p>Hello html " + subject + "</p>"), qPrintable(m.qstrMailContent));
            QVERIFY(m.qstrMailTextPlain.contains("Hello plain"));
            QVERIFY2(m.qstrMailReceiver.contains(to.address), qPrintable(m.qstrMailReceiver));
            QVERIFY(m.qstrMailCC.contains(cc.address));
            QVERIFY(m.qstrMailBCC.isEmpty());
            QVERIFY(m.qstrMailSenderComplete.contains(from.address));
            QFile raw(MimeParse::storedCopyPath(u->address, m.qstrMailID));
            if (raw.open(QIODevice::ReadOnly))
                QVERIFY(!raw.readAll().contains(bcc.address.toUtf8()));
        }
    }

    void refusedSendKeepsRow()
    {
        const bed::User from = bed::addUser("wm-refused"), to = bed::addUser("wm-refused-to");
        QVERIFY(bed::makeStore(from.address, from.password + "wrong", bed::host(), bed::port("pop3s"), true,
                               bed::host(), bed::port("submission"), false));
        QPointer<WriteMail> w = filledWindow(from.address, to.address, QString(), QStringLiteral("x@example.org"),
                                             QStringLiteral("refused"), false);
        QSignalSpy over(w.data(), &WriteMail::signalSendMailOver);
        const QString id = w->sendId();
        QTRY_COMPARE_WITH_TIMEOUT(over.size(), 1, 120000);
        QCOMPARE(over.first().at(1).toBool(), false);
        QCOMPARE(operateDB().getMailRecordByMailID(from.address, id).value("boxtype").toString(),
                 QStringLiteral("Sending"));
        QVERIFY(!w.isNull());
        delete w.data();
    }
};

QTEST_MAIN(TestWriteMailSendBed)
#include "tst_writeMailSendBed.moc"
