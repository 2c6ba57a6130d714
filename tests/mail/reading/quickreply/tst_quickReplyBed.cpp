// Quick replies from the conversation view through the bed's Postfix and
// Dovecot: the reply arrives at the sender of the mail answered with the
// thread's header fields and the answer's text, is stored in Sent with that
// text, and marks the mail answered with its key. A refused login leaves
// the reply in Sending; two replies at once keep their own data. Header
// values of the mail answered cannot add header lines to the reply.

#include "thread/bedSupport.h"
#include "quickReplySupport.h"

#include "mail/reading/MailChatForm.h"
#include "mail/message/MimeParse.h"
#include "mail/shared/workerKeeper.h"
#include "public/constants.h"
#include "public/installSettings.h"
#include "public/operateDB.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <curl/curl.h>

using namespace quickReplyTest;

// Drives MailChatForm's quick reply against real bed mailboxes and checks what is left afterwards.
// A test plants received mails in the replier's store, loads them into a view and calls
// slotQuickReply. It then reads the outcome from the view's signal, from the rows of Sent, Sending
// and the answered mail, and, where a reply goes out, from the recipient's mailbox. initTestCase
// has to run first because it writes and loads the installation settings. The tests share one
// temporary folder, so a file left in its tmp subfolder by one test fails the later checks that
// tmp is empty.
class TestQuickReplyBed : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    // The replying account's store: its send server is the bed's submission
    // port (STARTTLS); password as given.
    bool makeReplier(const bed::User& me, const QString& password)
    {
        // The name is written only if the store was made, since && stops at the first failure. It
        // ends in a character outside ASCII (three UTF-8 bytes, one character), so finding it
        // whole in a received mail shows that it survived the encoding of the sender header.
        return bed::makeStore(me.address, password, bed::host(), bed::port("pop3s"), true, bed::host(),
                              bed::port("submission"), false)
               && operateDB().executeSqlQueryAction(
                   me.address, QStringLiteral("UPDATE %1 SET sendername=?").arg(settingTableName),
                   QStringLiteral("test sender name"), {QString::fromUtf8("Anna \xe5\xae\x89")});
    }

    // Waits up to 30 seconds for a first mail, then fetches the mailbox. On a timeout the list is
    // empty, so a caller comparing its size with 1 fails there and never reaches first() on an
    // empty list.
    QList<mail_message> receivedBy(const bed::User& u)
    {
        if (!QTest::qWaitFor([&u] { return bed::deliveredCount(u) > 0; }, 30000))
            return {};
        return bed::receiveAll(u);
    }

private slots:
    void initTestCase()
    {
        bed::useBedDataFolder(dir);
        // A failed check inside a helper returns only from that helper. Without this test the
        // setup would carry on with a half-made folder.
        if (QTest::currentTestFailed())
            return;
        const QString ini = dir.filePath("installation.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The first test looks for this Message-ID domain in the mail that arrives, so the two
        // have to be changed together.
        f.write("[Hosts]\nAccountServer=https://127.0.0.1:1/MailServer/\n[Keys]\nSettingKey=k3y!Tvx8\n[Tls]\n"
                "ExtraCaBundle=" + bed::caFile().toUtf8() + "\n[Mail]\nMessageIdDomain=replies.tavix.test\n");
        // Closing flushes the text to disk. The loader opens the file by its path and could
        // otherwise read it short.
        f.close();
        QVERIFY(InstallSettings::loadFromFile(ini));
        // libcurl's global setup belongs before any thread that uses the library, so it is done
        // here and not when the first reply starts its worker.
        curl_global_init(CURL_GLOBAL_ALL);
        registerMailMessageMetaType();
    }
    // The counterpart of the setup in initTestCase. It runs after the last test, when no transfer
    // may still be using libcurl; the tests therefore wait for their replies to end.
    void cleanupTestCase() { curl_global_cleanup(); }

    // Follows one reply from the click to the recipient's mailbox, using a mail whose subject,
    // message id and references all contain line breaks.
    void replyArrivesStoredAndMarked()
    {
        const bed::User me = bed::addUser("qr-me"), bo = bed::addUser("qr-bo");
        QVERIFY(makeReplier(me, me.password));
        QVERIFY(bed::makeStore(bo.address, bo.password, bed::host(), bed::port("pop3s"), true));
        // Values of a received mail that try to add header lines.
        QVariantMap mail = inboxMail(QStringLiteral("INBOX-uid-7"), QStringLiteral("2024-03-05(Tue) 14:07:09"),
                                     QStringLiteral("Bo Li <%1>").arg(bo.address),
                                     QStringLiteral("Plans\r\nBcc: %1").arg(me.address));
        mail.insert("messageid", QStringLiteral("<m7@tavix.test>\r\nX-Injected: 1"));
        // Two references folded over two lines with blanks around them, as a long header may be.
        // Both ids are expected in the reply, so cleaning out the line breaks must not cost the
        // second one.
        mail.insert("referenceid", QStringLiteral(" <r1@tavix.test>\r\n <r2@tavix.test> "));
        QVERIFY(insertMail(me.address, mail));

        MailChatForm view;
        view.loadMailConversation(me.address, {QStringLiteral("INBOX-uid-7")});
        // The spy has to be connected before the reply starts, or a signal sent early would be
        // missed.
        QSignalSpy over(&view, &MailChatForm::signalQuickSendMailOver);
        view.slotQuickReply(me.address, QStringLiteral("INBOX-uid-7"), QStringLiteral("GoodIdea"));
        QCOMPARE(view.runningQuickReplies().size(), 1);
        // Taken now because the list is empty once the reply is over. The same id names the .eml
        // file in tmp and is the key of the stored row.
        const QString replyId = view.runningQuickReplies().first();
        QCOMPARE(replyId.size(), 17);
        QTRY_COMPARE_WITH_TIMEOUT(over.size(), 1, 120000);
        QCOMPARE(over.first().at(0).toString(), me.address);
        // The signal carries the bare address, taken out of "Bo Li <address>", while the stored
        // row checked below keeps the full entry.
        QCOMPARE(over.first().at(1).toStringList(), QStringList{bo.address});
        QCOMPARE(over.first().at(2).toBool(), true);
        QVERIFY(view.runningQuickReplies().isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("tmp/" + replyId + ".eml")));

        // Stored in Sent under the answer's key, which marks the mail too;
        // the text went out in the mail.
        const QVariantMap sent = storedRow(me.address, replyId);
        QCOMPARE(sent.value("boxtype").toString(), mailboxSent);
        QCOMPARE(sent.value("content").toString(), QStringLiteral("GoodIdea"));
        QCOMPARE(sent.value("receiver").toString(), QStringLiteral("Bo Li <%1>").arg(bo.address));
        // The mark holds the answer's key, not the sentence that was mailed.
        QCOMPARE(storedRow(me.address, "INBOX-uid-7").value("quickreplycontent").toString(), QStringLiteral("GoodIdea"));
        // The view knows it too: a second click sends nothing.
        view.slotQuickReply(me.address, QStringLiteral("INBOX-uid-7"), QStringLiteral("OK"));
        // Can be checked straight after the call: an accepted reply is listed before
        // slotQuickReply returns, as the count of 1 above shows.
        QVERIFY(view.runningQuickReplies().isEmpty());

        const QString text = MailChatForm::quickReplyText(QStringLiteral("GoodIdea"));
        const QList<mail_message> got = receivedBy(bo);
        QCOMPARE(got.size(), 1);
        const mail_message& m = got.first();
        // Looked up with the view's own context and disambiguation, so the expected subject
        // follows whatever translation is installed. With none, translate returns the source text
        // itself.
        const QString prefix = QCoreApplication::translate("MailChatForm", "mailInfo_detailed_reply", "mailInfoDetailedReply");
        // The line break is dropped and nothing put in its place: "Plans", CR LF, "Bcc: address"
        // becomes "PlansBcc: address", a single subject line.
        QCOMPARE(m.qstrMailSubject, prefix + QStringLiteral("PlansBcc: ") + me.address);
        QVERIFY2(m.qstrMailTextPlain.contains(text), qPrintable(m.qstrMailTextPlain));
        QVERIFY2(m.qstrMailContent.contains(text), qPrintable(m.qstrMailContent));
        QVERIFY2(m.qstrMailSenderComplete.contains(me.address), qPrintable(m.qstrMailSenderComplete));
        QVERIFY2(m.qstrMailSenderComplete.contains(QString::fromUtf8("Anna \xe5\xae\x89")),
                 qPrintable(m.qstrMailSenderComplete));
        QVERIFY2(m.qstrMailReceiver.contains(bo.address), qPrintable(m.qstrMailReceiver));
        QVERIFY2(m.qstrMailInReplyTo.contains(QStringLiteral("<m7@tavix.test>")), qPrintable(m.qstrMailInReplyTo));
        QVERIFY2(m.qstrMailMessageID.contains(QStringLiteral("@replies.tavix.test")), qPrintable(m.qstrMailMessageID));
        QVERIFY2(m.qstrMailReferenceID.contains(QStringLiteral("<r1@tavix.test>"))
                     && m.qstrMailReferenceID.contains(QStringLiteral("<r2@tavix.test>")),
                 qPrintable(m.qstrMailReferenceID));
        // The Bcc text stayed in the subject: the replier got nothing.
        QCOMPARE(bed::deliveredCount(me), 0);
        // The raw bytes are searched because the parsed fields would not show an extra header
        // line. The leading newline matters: it matches a header at the start of a line, but not
        // the harmless "PlansBcc:" inside the subject.
        QFile raw(MimeParse::storedCopyPath(bo.address, m.qstrMailID));
        if (raw.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = raw.readAll();
            QVERIFY(!bytes.contains("\nX-Injected:"));
            QVERIFY(!bytes.contains("\nBcc:"));
        }
    }

    // A failed reply still reports its end exactly once, with false as the third argument. Its row
    // then has to be in Sending and not in Sent.
    void refusedLoginLeavesItInSending()
    {
        const bed::User me = bed::addUser("qr-refused"), bo = bed::addUser("qr-refused-bo");
        // Only the replier's password is spoilt. The other user needs no store here, since nothing
        // is fetched for him and only his delivered count is read.
        QVERIFY(makeReplier(me, me.password + QStringLiteral("wrong")));
        QVERIFY(insertMail(me.address, inboxMail(QStringLiteral("INBOX-uid-1"), QStringLiteral("2024-03-05(Tue) 14:07:09"),
                                                 bo.address, QStringLiteral("Lunch?"))));
        MailChatForm view;
        view.loadMailConversation(me.address, {QStringLiteral("INBOX-uid-1")});
        QSignalSpy over(&view, &MailChatForm::signalQuickSendMailOver);
        view.slotQuickReply(me.address, QStringLiteral("INBOX-uid-1"), QStringLiteral("OK"));
        QTRY_COMPARE_WITH_TIMEOUT(over.size(), 1, 120000);
        QCOMPARE(over.first().at(2).toBool(), false);
        const QList<QVariantMap> sending = rowsInBox(me.address, mailboxSending);
        QCOMPARE(sending.size(), 1);
        QCOMPARE(sending.first().value("content").toString(), QStringLiteral("OK"));
        QVERIFY(rowsInBox(me.address, mailboxSent).isEmpty());
        // A mark left here would close the mail to a further quick reply, as the "already
        // answered" row of the last test shows.
        QVERIFY(storedRow(me.address, "INBOX-uid-1").value("quickreplycontent").toString().isEmpty());
        QCOMPARE(bed::deliveredCount(bo), 0);
    }

    // Both replies are started without an event loop turn between them, so they are in progress
    // together. Key, subject, receiver and text must each stay with their own reply.
    void twoRepliesAtOnceKeepTheirData()
    {
        const bed::User me = bed::addUser("qr-two"), bo = bed::addUser("qr-two-bo"), cy = bed::addUser("qr-two-cy");
        QVERIFY(makeReplier(me, me.password));
        // Pointers are listed because a braced list of the users themselves would copy them.
        for (const bed::User* u : {&bo, &cy})
            QVERIFY(bed::makeStore(u->address, u->password, bed::host(), bed::port("pop3s"), true));
        QVERIFY(insertMail(me.address, inboxMail(QStringLiteral("INBOX-uid-1"), QStringLiteral("2024-03-05(Tue) 14:07:09"),
                                                 bo.address, QStringLiteral("From Bo"))));
        QVERIFY(insertMail(me.address, inboxMail(QStringLiteral("INBOX-uid-2"), QStringLiteral("2024-03-06(Wed) 09:00:00"),
                                                 QStringLiteral("Cy <%1>").arg(cy.address), QStringLiteral("From Cy"))));
        MailChatForm view;
        view.loadMailConversation(me.address, {QStringLiteral("INBOX-uid-1"), QStringLiteral("INBOX-uid-2")});
        QSignalSpy over(&view, &MailChatForm::signalQuickSendMailOver);
        view.slotQuickReply(me.address, QStringLiteral("INBOX-uid-1"), QStringLiteral("Thanks"));
        view.slotQuickReply(me.address, QStringLiteral("INBOX-uid-2"), QStringLiteral("Wait"));
        QCOMPARE(view.runningQuickReplies().size(), 2);
        // Waits for both ends. Either reply may finish first, so the results are checked for
        // success only and not for their order.
        QTRY_COMPARE_WITH_TIMEOUT(over.size(), 2, 120000);
        for (const QList<QVariant>& result : over)
            QVERIFY(result.at(2).toBool());

        const QString prefix = QCoreApplication::translate("MailChatForm", "mailInfo_detailed_reply", "mailInfoDetailedReply");
        const QList<QVariantMap> sent = rowsInBox(me.address, mailboxSent);
        QCOMPARE(sent.size(), 2);
        // Keyed by receiver so that the order of the rows does not matter. If both rows named the
        // same receiver, one would replace the other and the lookup of the missing one would give
        // an empty subject, which fails the compare.
        QMap<QString, QVariantMap> byReceiver;
        for (const QVariantMap& row : sent)
            byReceiver.insert(row.value("receiver").toString(), row);
        QCOMPARE(byReceiver.value(bo.address).value("subject").toString(), prefix + QStringLiteral("From Bo"));
        QCOMPARE(byReceiver.value(bo.address).value("content").toString(), QStringLiteral("Thanks"));
        // The receiver is stored as the answered mail's sender was written: Bo's is a bare
        // address, Cy's has a name in front.
        const QString cyEntry = QStringLiteral("Cy <%1>").arg(cy.address);
        QCOMPARE(byReceiver.value(cyEntry).value("subject").toString(), prefix + QStringLiteral("From Cy"));
        QCOMPARE(byReceiver.value(cyEntry).value("content").toString(), QStringLiteral("Wait"));
        QCOMPARE(storedRow(me.address, "INBOX-uid-1").value("quickreplycontent").toString(), QStringLiteral("Thanks"));
        QCOMPARE(storedRow(me.address, "INBOX-uid-2").value("quickreplycontent").toString(), QStringLiteral("Wait"));

        const QList<mail_message> toBo = receivedBy(bo), toCy = receivedBy(cy);
        QCOMPARE(toBo.size(), 1);
        QCOMPARE(toCy.size(), 1);
        QCOMPARE(toBo.first().qstrMailSubject, prefix + QStringLiteral("From Bo"));
        QVERIFY(toBo.first().qstrMailTextPlain.contains(MailChatForm::quickReplyText(QStringLiteral("Thanks"))));
        QCOMPARE(toCy.first().qstrMailSubject, prefix + QStringLiteral("From Cy"));
        QVERIFY(toCy.first().qstrMailTextPlain.contains(MailChatForm::quickReplyText(QStringLiteral("Wait"))));
    }

    // Crosses success or refusal with the moment the view goes: while the worker may still be
    // running, or after it has ended but before the view has handled its result.
    void closedViewStillStoresTheReply_data()
    {
        QTest::addColumn<bool>("goodPassword");
        // The worker's result already on its way to the view when it goes.
        QTest::addColumn<bool>("endedFirst");
        QTest::newRow("sent") << true << false;
        QTest::newRow("refused") << false << false;
        QTest::newRow("sent, result not yet heard") << true << true;
        QTest::newRow("refused, result not yet heard") << false << true;
    }
    // Destroys the view with a reply in hand and expects the same rows and marks as if it had
    // stayed open. Every data row asks for the same user names and expects a single stored reply,
    // so the test relies on addUser and makeStore starting afresh.
    void closedViewStillStoresTheReply()
    {
        QFETCH(bool, goodPassword);
        QFETCH(bool, endedFirst);
        const bed::User me = bed::addUser("qr-close"), bo = bed::addUser("qr-close-bo");
        QVERIFY(makeReplier(me, goodPassword ? me.password : me.password + QStringLiteral("wrong")));
        QVERIFY(bed::makeStore(bo.address, bo.password, bed::host(), bed::port("pop3s"), true));
        QVERIFY(insertMail(me.address, inboxMail(QStringLiteral("INBOX-uid-1"), QStringLiteral("2024-03-05(Tue) 14:07:09"),
                                                 bo.address, QStringLiteral("Closing"))));
        // Later counts are compared with this one, not with zero, so workers the keeper already
        // holds do not disturb the test.
        const int held = WorkerKeeper::instance().count();
        {
            MailChatForm view;
            view.loadMailConversation(me.address, {QStringLiteral("INBOX-uid-1")});
            view.slotQuickReply(me.address, QStringLiteral("INBOX-uid-1"), QStringLiteral("Agree"));
            QCOMPARE(view.runningQuickReplies().size(), 1);
            if (endedFirst) {
                // No event runs meanwhile: the result is queued for the view.
                auto* worker = view.findChild<QThread*>(view.runningQuickReplies().first());
                // The worker is a child of the view, with the reply id as its object name.
                // Changing either breaks this lookup.
                QVERIFY(worker);
                // QThread::wait blocks this thread without running its events, unlike the QTRY
                // macros. The view is then destroyed with the result still undelivered.
                QVERIFY(worker->wait(120000));
            }
        }
        // The keeper finishes a reply whose worker still runs; one that has
        // ended is filed at once, by what its worker said.
        QCOMPARE(WorkerKeeper::instance().count(), held + (endedFirst ? 0 : 1));
        // Running the event loop lets the keeper finish and drop the worker. Where the worker had
        // already ended the count is right from the start and this passes at once.
        QTRY_COMPARE_WITH_TIMEOUT(WorkerKeeper::instance().count(), held, 120000);
        // With the good password the row must be in Sent and Sending must be empty; with the wrong
        // one it is the other way round.
        const QList<QVariantMap> rows = rowsInBox(me.address, goodPassword ? mailboxSent : mailboxSending);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("content").toString(), QStringLiteral("Agree"));
        QVERIFY(rowsInBox(me.address, goodPassword ? mailboxSending : mailboxSent).isEmpty());
        // A null QString equals an empty one, so the refused case passes whether the column reads
        // as null or as empty text.
        QCOMPARE(storedRow(me.address, "INBOX-uid-1").value("quickreplycontent").toString(),
                 goodPassword ? QStringLiteral("Agree") : QString());
        QVERIFY(QDir(dir.filePath("tmp")).entryList(QDir::Files).isEmpty());
        if (goodPassword)
            QCOMPARE(receivedBy(bo).size(), 1);
    }

    // An empty account stands for the replier's own address, which is not known until the user has
    // been added. Each row has one thing wrong and the rest valid, so a refusal can be traced to
    // that one cause.
    void refusedRequestsSendNothing_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("mailKey");
        QTest::addColumn<QString>("key");
        QTest::newRow("unknown key") << "" << "INBOX-uid-1" << "Bye";
        // Differs from the valid key "OK" in case only, so keys have to be matched exactly.
        QTest::newRow("key in lower case") << "" << "INBOX-uid-1" << "ok";
        QTest::newRow("unknown mail") << "" << "INBOX-uid-404" << "OK";
        QTest::newRow("another account") << "other@tavix.test" << "INBOX-uid-1" << "OK";
        // This mail exists and is loaded in the view; it is refused because its row lies in Sent.
        QTest::newRow("mail of Sent") << "" << "Sent-uid-1" << "OK";
        QTest::newRow("already answered") << "" << "INBOX-uid-2" << "OK";
    }
    void refusedRequestsSendNothing()
    {
        QFETCH(QString, account);
        QFETCH(QString, mailKey);
        QFETCH(QString, key);
        // The function runs once for each data row. A static user lets the first run build the
        // store and the others reuse it, which works because a refused request must leave the
        // store unchanged.
        static bed::User me;
        if (me.address.isEmpty()) {
            me = bed::addUser("qr-refuse");
            QVERIFY(makeReplier(me, me.password));
            QVERIFY(insertMail(me.address, inboxMail(QStringLiteral("INBOX-uid-1"), QStringLiteral("2024-03-05(Tue) 14:07:09"),
                                                     QStringLiteral("bo@tavix.test"), QStringLiteral("One"))));
            QVariantMap answered = inboxMail(QStringLiteral("INBOX-uid-2"), QStringLiteral("2024-03-06(Wed) 14:07:09"),
                                             QStringLiteral("bo@tavix.test"), QStringLiteral("Two"));
            // Planted as already marked, so the "already answered" row needs no real reply to be
            // sent first.
            answered.insert("quickreplycontent", QStringLiteral("OK"));
            QVERIFY(insertMail(me.address, answered));
            QVariantMap sentMail = inboxMail(QStringLiteral("Sent-uid-1"), QStringLiteral("2024-03-07(Thu) 14:07:09"),
                                             QStringLiteral("bo@tavix.test"), QStringLiteral("Three"));
            sentMail.insert("boxtype", mailboxSent);
            QVERIFY(insertMail(me.address, sentMail));
        }
        MailChatForm view;
        view.loadMailConversation(me.address, {QStringLiteral("INBOX-uid-1"), QStringLiteral("INBOX-uid-2"),
                                               QStringLiteral("Sent-uid-1")});
        // Makes sure that all three mails are in the view. Otherwise a request could be refused
        // merely because its mail had not been loaded.
        QCOMPARE(view.records().size(), 3);
        QSignalSpy over(&view, &MailChatForm::signalQuickSendMailOver);
        view.slotQuickReply(account.isEmpty() ? me.address : account, mailKey, key);
        // No waiting is needed: an accepted request would be listed by the time the call returns.
        // The empty Sending box and tmp folder show that nothing was prepared either.
        QVERIFY(view.runningQuickReplies().isEmpty());
        QVERIFY(over.isEmpty());
        QVERIFY(rowsInBox(me.address, mailboxSending).isEmpty());
        QVERIFY(QDir(dir.filePath("tmp")).entryList(QDir::Files).isEmpty());
    }
};

QTEST_MAIN(TestQuickReplyBed)
#include "tst_quickReplyBed.moc"
