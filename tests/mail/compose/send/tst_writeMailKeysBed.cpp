// An encrypted send while the account's keys cannot be fetched: the key-pair
// job runs against the account-server fake, which first answers with no
// JSON and then cannot be reached. Each Send says why no keys came and
// starts the job again; once the fake hands out a key pair, the next Send
// goes out encrypted through the bed's Postfix and opens at the recipient.

#include "thread/bedSupport.h"
#include "servers/fakeControl.h"
#include "common/editorSurfaces.h"
#include "mail/message/parser/parserTestUtil.h"

#include "mail/compose/WriteMail.h"
#include "mail/compose/editorSurface.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/installPaths.h"
#include "public/operateDB.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QtTest>

#include <curl/curl.h>

namespace {

QString textOf(QWidget* box)
{
    auto* label = box ? box->findChild<QLabel*>(QStringLiteral("labelMessage")) : nullptr;
    return label ? label->text() : QString();
}

int keyRequests()
{
    int n = 0;
    for (const QJsonValue& r : fakes::accountRequests())
        if (r.toObject().value(QLatin1String("endpoint")).toString() == QLatin1String("userLogin"))
            ++n;
    return n;
}

} // namespace

class TestWriteMailKeysBed : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    QTranslator english;

    bool useAccountServer(const QString& base)
    {
        const QString ini = dir.filePath(QStringLiteral("installation.ini"));
        return fakes::writeInstallationIni(ini, base) && InstallSettings::loadFromFile(ini);
    }

    // Send pressed on the window and the page's answers given.
    void pressSend(WriteMail* w)
    {
        w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageSend"))->click();
        if (w->pendingPlainAnswers() > 0)
            w->slotGetTextPlainFromJS(QStringLiteral("plain words"));
        if (w->pendingHtmlAnswers() > 0)
            w->slotGetTextHtmlFromJS(QStringLiteral("<p>sealed words</p>"));
    }

private slots:
    void initTestCase()
    {
        bed::useBedDataFolder(dir);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!fakes::accountPort().isEmpty(), "run through ctest: the fake's info file is missing");
        QVERIFY(fakes::accountIsOwn());
        curl_global_init(CURL_GLOBAL_ALL);
        registerMailMessageMetaType();
        EditorSurface::setFactoryForTests([](QWidget* parent) { return new QuietSurface(parent); });
        QVERIFY(english.load(installPath(QStringLiteral("language/lang_EN.qm"))));
        QCoreApplication::installTranslator(&english);
    }
    void cleanupTestCase()
    {
        QCoreApplication::removeTranslator(&english);
        curl_global_cleanup();
    }

    void keysFetchedAgainUntilTheMailGoesOutEncrypted()
    {
        QVERIFY(fakes::accountReset());
        QVERIFY(useAccountServer(fakes::accountBase()));
        const bed::User from = bed::addUser("wm-keys"), to = bed::addUser("wm-keys-to");
        QVERIFY(bed::makeStore(from.address, from.password, bed::host(), bed::port("pop3s"), true, bed::host(),
                               bed::port("submission"), false));
        QVERIFY(bed::makeStore(to.address, to.password, bed::host(), bed::port("pop3s"), true));
        QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(from.address.toUtf8() + "\r\n");
        list.close();
        setAccountKeyData(from.address, {}, {});

        // The account server answers with a page instead of the keys.
        QVERIFY(fakes::accountOverride(QJsonObject{{"endpoint", "userLogin"}, {"body", "<html>maintenance</html>"}}));
        QPointer<WriteMail> w = new WriteMail(QSqlRecord(), 0, QString(), from.address);
        // Opening the window asks for the keys.
        QTRY_COMPARE_WITH_TIMEOUT(w->keyPairFailure(from.address), QStringLiteral("notKeys"), 60000);
        QCOMPARE(keyRequests(), 1);
        w->findChild<QLineEdit*>(QStringLiteral("lineEditReceiver"))->setText(to.address);
        w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"))->setText(QStringLiteral("Sealed"));
        QVERIFY(w->findChild<QCheckBox*>(QStringLiteral("checkBoxNewMessageEncrypt"))->isChecked());
        QSignalSpy over(w.data(), &WriteMail::signalSendMailOver);

        pressSend(w);
        MsgBox* box = w->findChild<MsgBox*>(QStringLiteral("noKeyBox"));
        QVERIFY(box);
        QVERIFY2(textOf(box).contains(WriteMail::keyPairFailureText(QStringLiteral("notKeys"))), qPrintable(textOf(box)));
        // The job runs again; the mail stays in the window.
        QTRY_COMPARE_WITH_TIMEOUT(keyRequests(), 2, 60000);
        QVERIFY(w);
        QVERIFY(!w->isSending());
        delete box;

        // Now the account server cannot be reached at all.
        QTRY_VERIFY_WITH_TIMEOUT(w->keyPairFailure(from.address) == QStringLiteral("notKeys")
                                     && !w->findChild<QObject*>(from.address),
                                 60000);
        QVERIFY(useAccountServer(QStringLiteral("https://127.0.0.1:%1/MailServer/").arg(bed::closedPort())));
        pressSend(w);
        box = w->findChild<MsgBox*>(QStringLiteral("noKeyBox"));
        QVERIFY(box);
        QTRY_COMPARE_WITH_TIMEOUT(w->keyPairFailure(from.address), QStringLiteral("unreachable"), 60000);
        delete box;
        pressSend(w);
        box = w->findChild<MsgBox*>(QStringLiteral("noKeyBox"));
        QVERIFY(box);
        QVERIFY2(textOf(box).contains(WriteMail::keyPairFailureText(QStringLiteral("unreachable"))),
                 qPrintable(textOf(box)));
        delete box;

        // The account server hands out the pair: the job the last Send
        // started brings it, and the next Send goes out encrypted.
        const parsertest::KeyPair pair = parsertest::makeKeyPair();
        QVERIFY(fakes::accountReset());
        QVERIFY(fakes::accountSeed(QJsonObject{{from.address,
                                               QJsonObject{{"publicKey", QString::fromLatin1(pair.publicBody.toUtf8().toBase64())},
                                                           {"privateKey", QString::fromLatin1(pair.privateBody.toUtf8().toBase64())},
                                                           {"phone", "1"},
                                                           {"time", 1700000000000.0}}}}));
        QVERIFY(useAccountServer(fakes::accountBase()));
        QTRY_VERIFY_WITH_TIMEOUT(!w->findChild<QObject*>(from.address), 60000);
        delete w->findChild<MsgBox*>(QStringLiteral("noKeyBox"));
        pressSend(w);
        // The box of a key that still was missing would be back now.
        if (accountKeyPairsCopy(from.address).isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(!accountKeyPairsCopy(from.address).isEmpty(), 60000);
            delete w->findChild<MsgBox*>(QStringLiteral("noKeyBox"));
            pressSend(w);
        }
        // Each keyless try ended as a failed send; this one went out.
        QTRY_VERIFY_WITH_TIMEOUT(!over.isEmpty() && over.last().at(1).toBool(), 120000);
        QTRY_VERIFY_WITH_TIMEOUT(bed::deliveredCount(to) > 0, 30000);
        const QList<mail_message> got = bed::receiveAll(to);
        QCOMPARE(got.size(), 1);
        QVERIFY(got.first().bMailIsEncrypt);
        QVERIFY2(got.first().qstrMailContent.contains(QStringLiteral("sealed words")),
                 qPrintable(got.first().qstrMailContent));
    }
};

QTEST_MAIN(TestWriteMailKeysBed)
#include "tst_writeMailKeysBed.moc"
