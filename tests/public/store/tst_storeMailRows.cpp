// Mail rows and the generic statements: refusals, whole-row replacement,
// content rewrite, lookups, deletes, the server's lock list, and hostile
// texts that must come back exactly as they went in.
#include "storeTestSupport.h"

#include <tuple>

using namespace storeTest;

namespace {

// Drives one operateDB against two account databases in a temporary directory and checks what its
// mail, settings, folder-state and lock functions write, return and log. mailWith builds a mail
// whose texts derive from its id, a test stores it and acts on it, and fromRecord turns the row
// back into a mail_message so that whole mails can be compared with ==. Many results are also read
// over RawStore, a connection separate from the store's own, so a wrong write cannot hide behind a
// matching wrong read. init empties the first account before each test function and each data row,
// which is why the tests can count on exact row numbers.
mail_message mailWith(const QString& id, const QString& box = QStringLiteral("INBOX"))
{
    mail_message m;
    // Comes before the assignments, so that nothing it resets can undo them. It is also the way
    // the id gets into the mail, as no line below sets qstrMailID.
    resetMailMessageForReceive(m, id);
    m.qstrMailBoxType = box;
    m.qstrMailSenderComplete = QStringLiteral("Ann<ann@example.org>");
    m.qstrMailSenderNick = QStringLiteral("Ann");
    m.qstrMailSubject = QStringLiteral("Subject of ") + id;
    m.qstrMailDate = QStringLiteral("2024-03-04(Mon) 10:11:12");
    m.qstrMailSize = QStringLiteral("3KB");
    m.qstrMailReceiver = QStringLiteral("Bob<bob@example.org>");
    m.qstrMailTextPlain = QStringLiteral("plain of ") + id;
    // A single arg call puts an id containing "%1" in as it stands, which the "percent and args"
    // texts need. A second arg call on the result would replace that marker.
    m.qstrMailContent = QStringLiteral("<p>html of %1</p>").arg(id);
    return m;
}

// The record as the row holds it (28 columns; Gmail-only members absent).
mail_message fromRecord(const QSqlRecord& r)
{
    // Members without a column below keep their default. A test that sets one of them has to take
    // it back in its expected mail, or the comparison fails.
    mail_message m;
    // toString and toBool turn SQL NULL into an empty text and false, so this function cannot tell
    // NULL from empty. Where that difference matters, the tests ask isNull on the record or typeof
    // in SQL.
    m.qstrMailID = r.value("mailid").toString();
    m.bMailReadFlag = r.value("readflag").toBool();
    m.bMailStarFlag = r.value("starflag").toBool();
    m.bMailAttachMark = r.value("attachmark").toBool();
    m.qstrMailSenderNick = r.value("sendernick").toString();
    m.qstrMailSubject = r.value("subject").toString();
    m.qstrMailDate = r.value("date").toString();
    m.qstrMailSize = r.value("size").toString();
    m.bMailIsEncrypt = r.value("isencrypt").toBool();
    m.qstrMailReceiver = r.value("receiver").toString();
    m.qstrMailCC = r.value("cc").toString();
    m.qstrMailBCC = r.value("bcc").toString();
    m.qstrMailContent = r.value("content").toString();
    m.qstrMailTextPlain = r.value("textplain").toString();
    m.qstrMailAttachment = r.value("attachment").toString();
    m.qstrMailSenderComplete = r.value("sendercomplete").toString();
    m.bMailIsNormalMail = r.value("isnormalmail").toBool();
    m.bMailIsLock = r.value("islock").toBool();
    m.qstrMailBoxType = r.value("boxtype").toString();
    m.qstrMailEncryptedAttachName = r.value("encryptedattachname").toString();
    m.qstrMailQuickReplyContent = r.value("quickreplycontent").toString();
    m.qstrMailMessageID = r.value("messageid").toString();
    m.bMailIsDecryptFail = r.value("isdecryptfail").toBool();
    m.bMailIsBurn = r.value("isburn").toBool();
    m.bMailIsDisableForwarding = r.value("isdisableforwarding").toBool();
    m.qstrMailInReplyTo = r.value("inreplyto").toString();
    m.qstrMailReferenceID = r.value("referenceid").toString();
    m.bMailAttachmentDownload = r.value("attachmentdownload").toBool();
    return m;
}

const QString kAccount = QStringLiteral("rows@example.org");
// Used by the round trip alone. init does not empty this account, so a further test that counts
// its rows would also find the mail stored there.
const QString kGmail = QStringLiteral("rows@gmail.com");

} // namespace

// Qt Test calls the private slots: initTestCase once, then init and cleanup around each test
// function and each row of its _data function. A failed QVERIFY or QCOMPARE returns from the
// function at once, so anything that must be undone for later tests has to be undone before the
// first check that may fail.
class TestStoreMailRows : public QObject
{
    Q_OBJECT
    std::unique_ptr<LogCapture> m_log;   // what the store logs during one test function
    // Declared before store, so it is destroyed after it: the directory is removed once the store
    // object is gone.
    QTemporaryDir m_dir;
    operateDB store;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Has to be set before the first account is created, so that the databases are made in the
        // temporary directory.
        appDataPath = m_dir.path();
        QVERIFY(store.createAccountStore(kAccount, false));
        // The flag selects the Gmail form of the mail table, which has isimportant and
        // attachmentid besides the 28 columns of the plain one.
        QVERIFY(store.createAccountStore(kGmail, true));
    }
    // Cleans up before a test instead of after it, so rows left by a test that stopped halfway do
    // not reach the next one.
    void init()
    {
        RawStore raw(kAccount);
        QVERIFY(raw.exec("DELETE FROM mailInfoTable"));
        QVERIFY(raw.exec("DELETE FROM settingInfoTable"));
        // Made on first use by the receiver; a new store has no such table.
        QVERIFY(raw.exec("DROP TABLE IF EXISTS folderStateTable"));
        // Made last, so the capture holds what the test's own calls log and nothing from the
        // statements above.
        m_log = std::make_unique<LogCapture>();
    }
    // Qt Test runs this after a failed test too, so a capture does not last into the next one.
    void cleanup() { m_log.reset(); }

    // ------------------------------------------------------------ inserts

    void refusedMails_data()
    {
        // Each row breaks one condition: the first three have a good id with a refused sender, the
        // last a good sender with an empty id.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("sender");
        QTest::newRow("bounce sender") << "r1" << "<>";
        QTest::newRow("unknown sender") << "r2" << "unknown";
        QTest::newRow("empty sender") << "r3" << "";
        QTest::newRow("empty id") << "" << "Ann<ann@example.org>";
    }
    // Tries both ways of inserting, on the caller's open connection and by account address. Both
    // have to return false and leave the table empty.
    void refusedMails()
    {
        QFETCH(QString, id);
        QFETCH(QString, sender);
        mail_message m = mailWith(id);
        m.qstrMailSenderComplete = sender;
        // These addresses are here for the check below that no logged line contains '@': logging
        // the recipients would fail it.
        m.qstrMailCC = QStringLiteral("cc@x.org");
        m.qstrMailBCC = QStringLiteral("bcc@x.org");
        QSqlDatabase db = store.getDatabase(kAccount);
        // A refused mail must not end or spoil the caller's transaction, so the commit after it
        // still has to succeed. A batch can then skip a bad mail and keep the others.
        QVERIFY(db.transaction());
        QVERIFY(!store.insertTransactionIntoLocalDB(db, m, "insert failed:"));
        QVERIFY(db.commit());
        QVERIFY(!store.insertMailIntoLocalDB(m, kAccount, "insert failed:"));
        QCOMPARE(RawStore(kAccount).value("SELECT count(*) FROM mailInfoTable").toInt(), 0);
        // An address is logged as "(given)", other senders as they are. The bounce row gives
        // "receive abnormal email: uid: r1, sender: <>", the empty id gives "receive abnormal
        // email: uid: , sender: (given)".
        const QString line = "receive abnormal email: uid: " + id + ", sender: "
                             + (sender.contains('@') ? QStringLiteral("(given)") : sender);
        QVERIFY2(m_log->all().contains(line), qPrintable(m_log->all().join('\n')));
        // A per-mail line carries no address.
        QVERIFY(!m_log->any("@"));
        // The caller's tag belongs to failed statements. A refusal comes before any statement is
        // run, so the tag must be missing.
        QVERIFY(!m_log->any("insert failed:"));
    }

    // The refusal of "unknown" depends on case: a sender written "Unknown" is an ordinary one and
    // is stored unchanged.
    void capitalUnknownIsStored()
    {
        mail_message m = mailWith("u1");
        m.qstrMailSenderComplete = QStringLiteral("Unknown");
        QVERIFY(store.insertMailIntoLocalDB(m, kAccount, "insert failed:"));
        QCOMPARE(RawStore(kAccount).value("SELECT sendercomplete FROM mailInfoTable").toString(),
                 QStringLiteral("Unknown"));
    }

    void emptyAddressInsertFails()
    {
        QVERIFY(!store.insertMailIntoLocalDB(mailWith("e1"), QString(), "insert failed:"));
    }

    // insertTransactionIntoLocalDB must neither begin nor commit by itself. If it committed, the
    // rollback could not take back the five mails and the count below would not be 0.
    void insertInsideCallersTransaction()
    {
        QSqlDatabase db = store.getDatabase(kAccount);
        QVERIFY(db.transaction());
        for (int i = 0; i < 5; ++i)
            QVERIFY(store.insertTransactionIntoLocalDB(db, mailWith(QString("t%1").arg(i)), "f:"));
        // The batch is the caller's: rolled back, nothing is left.
        QVERIFY(db.rollback());
        // Counted over a second connection, which sees committed rows only.
        QCOMPARE(RawStore(kAccount).value("SELECT count(*) FROM mailInfoTable").toInt(), 0);
        QVERIFY(db.transaction());
        QVERIFY(store.insertTransactionIntoLocalDB(db, mailWith("t9"), "f:"));
        QVERIFY(db.commit());
        QCOMPARE(RawStore(kAccount).value("SELECT count(*) FROM mailInfoTable").toInt(), 1);
    }

    // Fills the optional texts with values that differ from each other and turns the flags, so a
    // column that is left out, or a text bound to the wrong column, makes the comparison fail. A
    // new stored member needs a line here, in fromRecord and in the column count of recordLookup.
    void roundTripOfEveryStoredMember()
    {
        mail_message m = mailWith("all");
        m.bMailReadFlag = true;
        m.bMailStarFlag = true;
        m.bMailAttachMark = true;
        m.bMailIsEncrypt = true;
        m.qstrMailCC = QStringLiteral("Cy<cy@x.org>; Dee<dee@x.org>");
        m.qstrMailBCC = QStringLiteral("eve@x.org");
        m.qstrMailAttachment = QStringLiteral("/d/a.pdf\r\n/d/b.png");
        m.bMailIsNormalMail = false;
        m.bMailIsLock = true;
        m.qstrMailEncryptedAttachName = QStringLiteral("enc1");
        m.qstrMailQuickReplyContent = QStringLiteral("ok");
        m.qstrMailMessageID = QStringLiteral("mid@x.org");
        m.bMailIsDecryptFail = true;
        m.bMailIsBurn = true;
        m.bMailIsDisableForwarding = true;
        m.qstrMailInReplyTo = QStringLiteral("<p@x.org>");
        m.qstrMailReferenceID = QStringLiteral("<r1@x.org> <r2@x.org>");
        m.bMailAttachmentDownload = false;
        m.bMailIsImportant = true;                       // Gmail-only: not stored
        m.qstrMailAttachmentID = QStringLiteral("gm-att");
        QVERIFY(store.insertMailIntoLocalDB(m, kAccount, "f:"));
        // The two Gmail-only members go back to their defaults, because the insert does not write
        // them and fromRecord does not read them.
        mail_message expected = m;
        expected.bMailIsImportant = false;
        expected.qstrMailAttachmentID.clear();
        QVERIFY(fromRecord(store.getMailRecordByMailID(kAccount, "all")) == expected);
        // Booleans as 0 and 1.
        QCOMPARE(RawStore(kAccount).value("SELECT typeof(readflag) || readflag || starflag || isnormalmail FROM mailInfoTable").toString(),
                 QStringLiteral("integer110"));

        // On the Gmail table too, the two Gmail columns are left empty.
        QVERIFY(store.insertMailIntoLocalDB(m, kGmail, "f:"));
        // The record is kept for itself, since fromRecord passes over the two columns asked for
        // next.
        const QSqlRecord g = store.getMailRecordByMailID(kGmail, "all");
        QVERIFY(g.value("isimportant").isNull());
        QVERIFY(g.value("attachmentid").isNull());
        QVERIFY(fromRecord(g) == expected);
    }

    // Inserting a known id replaces the row and merges nothing: the second mail has no read flag,
    // star, quick reply or CC, and those of the first must be gone. A caller that wants to keep
    // local flags has to carry them over into the new mail.
    void reinsertReplacesWholeRow()
    {
        mail_message first = mailWith("same");
        first.bMailReadFlag = true;
        first.bMailStarFlag = true;
        first.qstrMailQuickReplyContent = QStringLiteral("replied");
        first.qstrMailCC = QStringLiteral("cc@x.org");
        QVERIFY(store.insertMailIntoLocalDB(first, kAccount, "f:"));
        mail_message second = mailWith("same", QStringLiteral("Drafts"));
        second.qstrMailSubject = QStringLiteral("new subject");
        QVERIFY(store.insertMailIntoLocalDB(second, kAccount, "f:"));
        RawStore raw(kAccount);
        QCOMPARE(raw.value("SELECT count(*) FROM mailInfoTable").toInt(), 1);
        QVERIFY(fromRecord(store.getMailRecordByMailID(kAccount, "same")) == second);
    }

    // ------------------------------------------------------- hostile texts

    void hostileTextsVerbatim_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes") << QStringLiteral("it's \"quoted\" '' \"\"");
        // The markers would be filled in or swallowed if the store built its statement with
        // QString::arg after putting the text in.
        QTest::newRow("percent and args") << QStringLiteral("100% %1 %2 %% %s %n");
        // Closes a quoted literal and starts a new statement if the text is pasted into SQL. It is
        // also the one row with ';', which matters for the lookup by id below.
        QTest::newRow("sql keywords") << QStringLiteral("x'); DROP TABLE mailInfoTable; --");
        QTest::newRow("or-true") << QStringLiteral("' OR '1'='1");
        // Looks like the placeholder forms SQLite knows. Inside a bound value they must stay plain
        // text and take no value themselves.
        QTest::newRow("placeholders") << QStringLiteral(":mailid ? ?1 @a $b");
        QTest::newRow("backslashes") << QStringLiteral("C:\\path\\to\\file \\' \\\"");
        // Holds no NUL, because fromUtf8 on a plain literal would stop there.
        QTest::newRow("control chars") << QString::fromUtf8("\x01\x02\x1b[0m\t\r\n\x7f end");
        QTest::newRow("latin1 high") << QString::fromLatin1("\xe9\xff\xa0\xad");
        // Characters of several UTF-8 bytes, one of them taking two QChars, show whether a length
        // is counted in the wrong unit or a text is cut in the middle.
        QTest::newRow("emoji and cjk") << QString::fromUtf8("\xf0\x9f\x93\xa7 \xe9\x82\xae\xe4\xbb\xb6");
        // A folder name in its encoded mailbox form has to be kept encoded. If the store decoded
        // it, a later search with the same name would miss the row.
        QTest::newRow("utf7 folder") << QStringLiteral("&UXZO1mWHTvZZOQ-/&ZeVnLIqe-");
        QTest::newRow("leading/trailing blanks") << QStringLiteral("  spaced  ");
    }
    // Takes one mail through its whole life with the text in the id, folder, names and content:
    // insert, lookup, select, update, lock, delete. The text serves as a stored value and as a
    // search value, so both directions have to bind it.
    void hostileTextsVerbatim()
    {
        QFETCH(QString, text);
        mail_message m = mailWith("id " + text);   // in the id too
        m.qstrMailSubject = text;
        m.qstrMailBoxType = text;
        m.qstrMailSenderComplete = text + QStringLiteral("<a@x.org>");
        m.qstrMailReceiver = text;
        m.qstrMailContent = text;
        m.qstrMailEncryptedAttachName = text;
        QVERIFY(store.insertMailIntoLocalDB(m, kAccount, "f:"));
        RawStore raw(kAccount);
        // By the test's own connection: the store's lookup splits at ';'.
        QVERIFY(fromRecord(raw.record("SELECT * FROM mailInfoTable WHERE mailid=?", {m.qstrMailID})) == m);
        // getMailRecordByMailID takes a list of ids joined by ';', so an id with that character
        // would be looked up as several pieces.
        if (!text.contains(';'))
            QVERIFY(fromRecord(store.getMailRecordByMailID(kAccount, m.qstrMailID)) == m);

        // Through the generic statements, as the forms use them.
        QCOMPARE(store.getStringListBySql(
                     kAccount, "SELECT subject FROM mailInfoTable WHERE boxtype=? AND mailid=?",
                     {text, m.qstrMailID}),
                 QStringList{text});
        // The values fill the '?' in the order written: the text goes to quickreplycontent, the id
        // to the WHERE part. Swapped, the update would match no row.
        QVERIFY(store.updateLocalDB(kAccount, mailTableName, "quickreplycontent=? WHERE mailid=?",
                                    "upd failed:", {text, m.qstrMailID}));
        QCOMPARE(raw.value("SELECT quickreplycontent FROM mailInfoTable WHERE mailid=?", {m.qstrMailID}).toString(),
                 text);
        // init left the settings table empty, so it gets a row for the single-field write and the
        // read after it to work on.
        QVERIFY(raw.exec("INSERT INTO settingInfoTable (mailaddress) VALUES (?)", {kAccount}));
        QVERIFY(store.updateLocalDBForSingleField(kAccount, settingTableName, "signstring", text));
        QCOMPARE(store.getVariantFromLocalDB(kAccount, settingTableName, "signstring").toString(), text);
        // The table survived and holds one mail.
        QCOMPARE(raw.value("SELECT count(*) FROM mailInfoTable").toInt(), 1);

        // The mail's encryptedattachname is this text, so the list locks it. The row with blanks
        // at both ends shows that names are compared untrimmed.
        store.updateLockStateByServerList(kAccount, {text});
        QCOMPARE(raw.value("SELECT islock FROM mailInfoTable WHERE mailid=?", {m.qstrMailID}).toInt(), 1);
        // Takes a real list, unlike the lookup, so an id containing ';' counts as one id and its
        // row is deleted.
        store.deleteLocalMailByMailID(kAccount, {m.qstrMailID});
        QCOMPARE(raw.value("SELECT count(*) FROM mailInfoTable").toInt(), 0);
    }

    // -------------------------------------------------- content rewrite

    void updateLocalMailRewritesContentOnly()
    {
        // Stands for a mail of which just the header has been stored: it has a folder and local
        // flags, but both bodies are empty and the attachments are not downloaded.
        mail_message header = mailWith("imap-1", QStringLiteral("Work"));
        header.bMailReadFlag = true;
        header.bMailStarFlag = true;
        header.bMailAttachmentDownload = false;
        header.qstrMailTextPlain.clear();
        header.qstrMailContent.clear();
        QVERIFY(store.insertMailIntoLocalDB(header, kAccount, "f:"));

        // Differs from the stored row in id, folder, subject, sender, read flag and star as well.
        // None of these may reach the row, which is found by the id passed separately.
        mail_message full = mailWith("some-other-id", QStringLiteral("INBOX"));
        full.qstrMailSubject = QStringLiteral("must not be written");
        full.qstrMailSenderComplete = QStringLiteral("x<x@x.org>");
        full.bMailAttachMark = true;
        full.bMailIsEncrypt = true;
        full.qstrMailAttachment = QStringLiteral("/d/x.zip");
        full.qstrMailEncryptedAttachName = QStringLiteral("enc");
        full.bMailIsDecryptFail = true;
        full.bMailIsBurn = true;
        full.bMailIsDisableForwarding = true;
        full.bMailAttachmentDownload = true;
        full.qstrMailSize = QStringLiteral("2MB");
        store.updateLocalMail(kAccount, "imap-1", full);

        const mail_message row = fromRecord(store.getMailRecordByMailID(kAccount, "imap-1"));
        // Starts from the stored header and takes over just what the rewrite may change. Whatever
        // is not assigned below, such as the folder "Work" and both flags, must have survived; the
        // size goes from "3KB" to "2MB".
        mail_message expected = header;
        expected.bMailAttachMark = true;
        expected.bMailIsEncrypt = true;
        expected.qstrMailTextPlain = full.qstrMailTextPlain;
        expected.qstrMailContent = full.qstrMailContent;
        expected.qstrMailAttachment = full.qstrMailAttachment;
        expected.qstrMailEncryptedAttachName = QStringLiteral("enc");
        expected.bMailIsDecryptFail = true;
        expected.bMailIsBurn = true;
        expected.bMailIsDisableForwarding = true;
        expected.bMailAttachmentDownload = true;
        expected.qstrMailSize = QStringLiteral("2MB");
        QVERIFY(row == expected);

        // An id without a row is no failure: nothing is logged, and the count of 1 shows that no
        // row is made for it.
        store.updateLocalMail(kAccount, "not-there", full);
        QVERIFY(!m_log->any("imap update local db failed after dl content:"));
        QCOMPARE(RawStore(kAccount).value("SELECT count(*) FROM mailInfoTable").toInt(), 1);
    }

    // ---------------------------------------------------------- lookups

    void recordLookup()
    {
        QVERIFY(store.insertMailIntoLocalDB(mailWith("a"), kAccount, "f:"));
        QVERIFY(store.insertMailIntoLocalDB(mailWith("b"), kAccount, "f:"));
        // An unknown id in the list is passed over and the next one still finds its mail.
        const QSqlRecord two = store.getMailRecordByMailID(kAccount, "zz;b");
        QCOMPARE(two.value("mailid").toString(), QStringLiteral("b"));
        const QSqlRecord none = store.getMailRecordByMailID(kAccount, "zz");
        // When no mail matches, the record still has its 28 columns, all without a value. isEmpty
        // therefore does not mean "not found"; callers have to look at mailid. A record without
        // any column comes back for an empty address.
        QCOMPARE(none.count(), 28);
        QVERIFY(none.value("mailid").isNull());
        QVERIFY(store.getMailRecordByMailID(QString(), "a").isEmpty());
        // ";a" holds an empty id and "a".
        QCOMPARE(store.getMailRecordByMailID(kAccount, ";a").value("mailid").toString(),
                 QStringLiteral("a"));
    }

    void deleteByIds()
    {
        QStringList ids;
        for (int i = 0; i < 1203; ++i) {   // more ids than one bound list holds
            ids << QString("d%1").arg(i);
        }
        // One transaction around the many inserts spares SQLite a commit for each mail.
        QSqlDatabase db = store.getDatabase(kAccount);
        QVERIFY(db.transaction());
        for (const QString& id : ids)
            QVERIFY(store.insertTransactionIntoLocalDB(db, mailWith(id), "f:"));
        QVERIFY(store.insertTransactionIntoLocalDB(db, mailWith("keep"), "f:"));
        QVERIFY(db.commit());
        // An empty list must delete nothing, not everything, and an empty address must do nothing
        // either. The count of 1204, the 1203 ids and "keep", proves both.
        store.deleteLocalMailByMailID(kAccount, QStringList());
        store.deleteLocalMailByMailID(QString(), ids);
        RawStore raw(kAccount);
        QCOMPARE(raw.value("SELECT count(*) FROM mailInfoTable").toInt(), 1204);
        store.deleteLocalMailByMailID(kAccount, ids);
        // Joins all remaining ids, so this one comparison shows that "keep" survived and that no
        // other row did.
        QCOMPARE(raw.value("SELECT group_concat(mailid) FROM mailInfoTable").toString(),
                 QStringLiteral("keep"));
    }

    // ------------------------------------------- receivers' flag rows

    // A folder's rows with their flags, and nothing of the other folders
    // (a folder's name may start like another's).
    void mailFlagsOfFolder()
    {
        mail_message a = mailWith("INBOX-uid-1");
        a.bMailReadFlag = true;
        mail_message b = mailWith("INBOX-uid-2");
        b.bMailStarFlag = true;
        // Sits in INBOX but has an id of another form. The folder is matched by its column and not
        // by the id's beginning, so this mail is returned too.
        mail_message draft = mailWith("draft-1");
        QVERIFY(store.insertMailIntoLocalDB(a, kAccount, "f:"));
        QVERIFY(store.insertMailIntoLocalDB(b, kAccount, "f:"));
        QVERIFY(store.insertMailIntoLocalDB(draft, kAccount, "f:"));
        QVERIFY(store.insertMailIntoLocalDB(mailWith("INBOX2-uid-1", "INBOX2"), kAccount, "f:"));
        // The folder name is compared with case, so "inbox" is a different folder from "INBOX".
        QVERIFY(store.insertMailIntoLocalDB(mailWith("x-uid-1", "inbox"), kAccount, "f:"));

        QVector<operateDB::MailFlags> rows;
        QString error;
        QVERIFY(store.readMailFlagsOfFolder(kAccount, "INBOX", rows, &error));
        QVERIFY(error.isEmpty());
        QStringList seen;
        for (const operateDB::MailFlags& r : rows)
            seen << QStringLiteral("%1 %2 %3").arg(r.mailId).arg(r.read).arg(r.star);
        // Sorted because no row order is promised. Capitals sort before small letters, which puts
        // "draft-1" last.
        seen.sort();
        QCOMPARE(seen, (QStringList{"INBOX-uid-1 1 0", "INBOX-uid-2 0 1", "draft-1 0 0"}));

        // rows still holds the three entries from before, so the call has to clear it. An empty
        // folder is a success with no rows.
        QVERIFY(store.readMailFlagsOfFolder(kAccount, "Empty", rows, &error));
        QVERIFY(rows.isEmpty());
    }

    // Renaming the table away makes the read fail. The result has to be false with an error text,
    // which keeps it apart from an empty folder; a caller that mixed them up would take all mails
    // for gone.
    void mailFlagsOfFolderUnreadable()
    {
        RawStore raw(kAccount);
        QVERIFY(raw.exec("ALTER TABLE mailInfoTable RENAME TO elsewhere"));
        // Filled beforehand to show that a failed read also clears the caller's vector.
        QVector<operateDB::MailFlags> rows{{"stale", true, true}};
        QString error;
        const bool ok = store.readMailFlagsOfFolder(kAccount, "INBOX", rows, &error);
        // Renamed back before the first check on the result. If a check failed earlier, the table
        // would stay missing and the tests after this one would fail too.
        QVERIFY(raw.exec("ALTER TABLE elsewhere RENAME TO mailInfoTable"));
        QVERIFY(!ok);
        QVERIFY2(error.contains("mailInfoTable"), qPrintable(error));
        QVERIFY(rows.isEmpty());
    }

    // The UIDVALIDITY of a folder's ids: made when a store lacks the table,
    // replaced together with the rows it covers (or not at all), and
    // following the folder jobs' renames and deletions.
    void folderUidValidity()
    {
        RawStore raw(kAccount);
        // A store of before: jobs that touch the state find no table and
        // still succeed.
        QVERIFY(store.deleteMailsOfFolders(kAccount, {"Gone"}));
        QVERIFY(store.renameFolderRows(kAccount, "Old", "New"));

        // Set to the opposite of what is expected, so the read has to write both: 0 and not known.
        quint32 value = 1;
        bool known = true;
        QString error;
        QVERIFY(store.readFolderUidValidity(kAccount, "INBOX", &value, &known, &error));
        QVERIFY(!known);
        QCOMPARE(value, 0u);
        // Larger than 2147483647, so a value passed through a signed 32-bit number on its way
        // would come back changed.
        QVERIFY(store.recordFolderUidValidity(kAccount, "INBOX", 4000000000u, &error));
        // Another folder because of its case: the 5 must not replace the value of "INBOX" read
        // next.
        QVERIFY(store.recordFolderUidValidity(kAccount, "inbox", 5, &error));
        QVERIFY(store.readFolderUidValidity(kAccount, "INBOX", &value, &known, &error));
        QVERIFY(known);
        QCOMPARE(value, 4000000000u);

        QVERIFY(store.insertMailIntoLocalDB(mailWith("INBOX-uid-1"), kAccount, "f:"));
        QVERIFY(store.insertMailIntoLocalDB(mailWith("INBOX-uid-2"), kAccount, "f:"));
        QVERIFY(store.insertMailIntoLocalDB(mailWith("draft-1"), kAccount, "f:"));
        QVERIFY(store.insertMailIntoLocalDB(mailWith("Other-uid-1", "Other"), kAccount, "f:"));

        // A failed replacement keeps the old value with the rows.
        QVERIFY(raw.exec("ALTER TABLE mailInfoTable RENAME TO elsewhere"));
        // With the mail table away the rows cannot be deleted, so the new value 9 must not be
        // recorded either. Otherwise old ids would pass as belonging to the new numbering.
        const bool failed = store.replaceFolderForUidValidity(kAccount, "INBOX", {"INBOX-uid-1"}, 9, &error);
        QVERIFY(raw.exec("ALTER TABLE elsewhere RENAME TO mailInfoTable"));
        QVERIFY(!failed);
        QVERIFY(!error.isEmpty());
        QVERIFY(store.readFolderUidValidity(kAccount, "INBOX", &value, &known, &error));
        QCOMPARE(value, 4000000000u);

        QVERIFY(store.replaceFolderForUidValidity(kAccount, "INBOX", {"INBOX-uid-1", "INBOX-uid-2"}, 9, &error));
        // The two listed ids are gone. "draft-1" is in INBOX as well but was not listed, so it
        // stays: the function deletes by the ids given and not by folder.
        QCOMPARE(raw.value("SELECT group_concat(mailid) FROM (SELECT mailid FROM mailInfoTable ORDER BY mailid)")
                     .toString(),
                 QStringLiteral("Other-uid-1,draft-1"));
        QVERIFY(store.readFolderUidValidity(kAccount, "INBOX", &value, &known, &error));
        QCOMPARE(value, 9u);

        // Renamed: the value goes with the ids; deleted: gone with the rows.
        QVERIFY(store.recordFolderUidValidity(kAccount, "Other", 21, &error));
        // The target already has a value of its own. The rename has to replace this 3 with the 21
        // that belongs to the ids moved in.
        QVERIFY(store.recordFolderUidValidity(kAccount, "Moved", 3, &error));
        QVERIFY(store.renameFolderRows(kAccount, "Other", "Moved"));
        QVERIFY(store.readFolderUidValidity(kAccount, "Moved", &value, &known, &error));
        QVERIFY(known);
        QCOMPARE(value, 21u);
        QVERIFY(store.readFolderUidValidity(kAccount, "Other", &value, &known, &error));
        QVERIFY(!known);
        QVERIFY(store.deleteMailsOfFolders(kAccount, {"Moved"}));
        QVERIFY(store.readFolderUidValidity(kAccount, "Moved", &value, &known, &error));
        QVERIFY(!known);
        QVERIFY(store.readFolderUidValidity(kAccount, "INBOX", &value, &known, &error));
        QCOMPARE(value, 9u);
    }

    // The server's flags taken over, for more ids than one bound list holds;
    // rows in no list keep theirs.
    void readAndStarFlagsTakenOver()
    {
        QSqlDatabase db = store.getDatabase(kAccount);
        QVERIFY(db.transaction());
        QStringList read, unread, starred, unstarred;
        // Each mail is stored with the flags opposite to the list it is put in, so every flag has
        // to change. Mail 3 is stored read and starred and goes to unread and unstarred; mail 4 is
        // stored without either and goes to read and starred.
        for (int i = 0; i < 1200; ++i) {
            mail_message m = mailWith(QStringLiteral("INBOX-uid-%1").arg(i));
            m.bMailReadFlag = i % 2;
            m.bMailStarFlag = i % 3 == 0;
            QVERIFY(store.insertTransactionIntoLocalDB(db, m, "f:"));
            (i % 2 ? unread : read) << m.qstrMailID;
            (i % 3 == 0 ? unstarred : starred) << m.qstrMailID;
        }
        mail_message keep = mailWith("keep");
        keep.bMailReadFlag = true;
        keep.bMailStarFlag = true;
        QVERIFY(store.insertTransactionIntoLocalDB(db, keep, "f:"));
        QVERIFY(db.commit());

        QVERIFY(store.setReadAndStarFlags(kAccount, read, unread, starred, unstarred));
        RawStore raw(kAccount);
        // "INBOX-uid-" has 10 characters, so the number starts at 11. A row counts when readflag
        // still has its first value, i % 2, so 0 means all were changed. "keep" gives number 0 and
        // has readflag 1, so it does not count.
        QCOMPARE(raw.value("SELECT count(*) FROM mailInfoTable WHERE readflag=(CAST(substr(mailid, 11) AS INTEGER) % 2)")
                     .toInt(),
                 0);
        // Here "keep" has to be left out by name: its missing number is read as 0, 0 % 3 = 0 gives
        // 1, and that equals its star.
        QCOMPARE(raw.value("SELECT count(*) FROM mailInfoTable WHERE mailid<>'keep' AND "
                           "starflag=(CAST(substr(mailid, 11) AS INTEGER) % 3 = 0)")
                     .toInt(),
                 0);
        QCOMPARE(raw.value("SELECT readflag || starflag FROM mailInfoTable WHERE mailid='keep'").toString(),
                 QStringLiteral("11"));
        QVERIFY(store.setReadAndStarFlags(kAccount, {}, {}, {}, {}));
    }

    // -------------------------------------------------------- lock list

    void lockListFromServer_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("locked");   // mail ids locked afterwards
        // The server's list is the whole truth: "b-inbox" gets its lock, and the mails locked
        // before lose theirs in whatever folder they are.
        QTest::newRow("one name") << QStringList{"encB"} << QStringList{"b-inbox"};
        // "e-noname" has an empty attachment name, so an empty entry that was not dropped would
        // match it and keep it locked.
        QTest::newRow("empty name ignored") << QStringList{"", "encB"} << QStringList{"b-inbox"};
        QTest::newRow("name in another box") << QStringList{"encD"} << QStringList{"d-archive"};
        // The expected ids have to be written in sorted order, as the query in the test sorts them
        // by mailid.
        QTest::newRow("two names") << QStringList{"encA", "encD"}
                                   << QStringList{"a-inbox", "d-archive"};
        QTest::newRow("empty list clears all") << QStringList{} << QStringList{};
        QTest::newRow("unknown name") << QStringList{"nope"} << QStringList{};
    }
    void lockListFromServer()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, locked);
        // Locked before the reply: a in the inbox, c in Sent and d in an archive.
        const QList<std::tuple<QString, QString, QString, bool>> mails = {
            {"a-inbox", "INBOX", "encA", true},      {"b-inbox", "INBOX", "encB", false},
            {"c-sent", mailboxSent, "encC", true},   {"d-archive", "Archive", "encD", true},
            {"e-noname", "INBOX", "", true}};
        for (const auto& mail : mails) {
            mail_message m = mailWith(std::get<0>(mail), std::get<1>(mail));
            m.qstrMailEncryptedAttachName = std::get<2>(mail);
            m.bMailIsLock = std::get<3>(mail);
            QVERIFY(store.insertMailIntoLocalDB(m, kAccount, "f:"));
        }
        QVERIFY(store.updateLockStateByServerList(kAccount, names));
        // Without a locked mail group_concat gives NULL, which becomes an empty text.
        // SkipEmptyParts turns that into an empty list instead of a list with one empty entry.
        QStringList now = RawStore(kAccount)
                              .value("SELECT group_concat(mailid) FROM (SELECT mailid FROM "
                                     "mailInfoTable WHERE islock=1 ORDER BY mailid)")
                              .toString()
                              .split(',', Qt::SkipEmptyParts);
        QCOMPARE(now, locked);
    }

    void lockListWithoutAddressDoesNothing()
    {
        mail_message m = mailWith("x");
        m.bMailIsLock = true;
        QVERIFY(store.insertMailIntoLocalDB(m, kAccount, "f:"));
        // An empty list with an address would clear every lock. Without an address the call has to
        // fail and leave the lock as it is.
        QVERIFY(!store.updateLockStateByServerList(QString(), {}));
        QCOMPARE(RawStore(kAccount).value("SELECT islock FROM mailInfoTable").toInt(), 1);
    }

    // ----------------------------------------------- generic statements

    void settingsRowValues()
    {
        RawStore raw(kAccount);
        // With no settings row there is an invalid variant or an empty list, so a caller can tell
        // a missing row from an empty password.
        QVERIFY(!store.getVariantFromLocalDB(kAccount, settingTableName, "password").isValid());
        QVERIFY(store.getMultiValueFromDB(kAccount, settingTableName, "password,recserver,recport").isEmpty());
        QVERIFY(raw.exec("INSERT INTO settingInfoTable (mailaddress,password,recserver,recport) "
                         "VALUES (?,?,?,?)", {kAccount, "pw1", "pop.x.org", "995"}));
        QCOMPARE(store.getVariantFromLocalDB(kAccount, settingTableName, "recserver").toString(),
                 QStringLiteral("pop.x.org"));
        QCOMPARE(store.getMultiValueFromDB(kAccount, settingTableName, "password,recserver,recport"),
                 (QVariantList{"pw1", "pop.x.org", "995"}));
        QVERIFY(raw.exec("INSERT INTO settingInfoTable (mailaddress,password,recserver,recport) "
                         "VALUES (?,?,?,?)", {"second", "pw2", "imap.x.org", "993"}));
        // Two rows of three columns come back as one flat list of 6 values. A caller that expects
        // one row cannot see from the type that there were more. Blanks after the commas are
        // accepted.
        QCOMPARE(store.getMultiValueFromDB(kAccount, settingTableName, "password, recserver, recport").size(), 6);
        // A column the table lacks: empty results, no crash.
        QVERIFY(store.getMultiValueFromDB(kAccount, settingTableName, "password,nosuch").isEmpty());
        QVERIFY(!store.getVariantFromLocalDB(kAccount, settingTableName, "nosuch").isValid());

        // A null QString bound directly would be stored as NULL. typeof tells the two apart, which
        // toString could not.
        QVERIFY(store.updateLocalDBForSingleField(kAccount, settingTableName, "recport", QString()));
        const QList<QVariantList> ports = raw.rows("SELECT recport, typeof(recport) FROM settingInfoTable");
        for (const QVariantList& row : ports)
            QCOMPARE(row[1].toString(), QStringLiteral("text"));   // empty text, not NULL
    }

    // Each function has to give up before running anything when the address, table, column or
    // statement is empty. The two reading functions log different texts, and the caller's tag must
    // not show up, since no statement failed.
    void emptyArgumentsRunNothing()
    {
        QVERIFY(!store.getVariantFromLocalDB(QString(), settingTableName, "password").isValid());
        QVERIFY(m_log->any("empty sql connection : "));
        QVERIFY(store.getMultiValueFromDB(QString(), settingTableName, "password").isEmpty());
        QVERIFY(m_log->any("empty sql connection name: "));
        QVERIFY(store.getStringListBySql(QString(), "SELECT 1").isEmpty());
        QVERIFY(!store.updateLocalDB(kAccount, mailTableName, QString(), "tag:"));
        QVERIFY(!store.updateLocalDB(kAccount, QString(), "readflag=1", "tag:"));
        QVERIFY(!store.updateLocalDBForSingleField(kAccount, settingTableName, QString(), "v"));
        QVERIFY(!store.executeSqlQueryAction(kAccount, QString(), "tag:"));
        QVERIFY(!m_log->any("tag:"));
    }

    void failuresLogTheirTag()
    {
        QVERIFY(!store.updateLocalDB(kAccount, mailTableName, "nosuch=1", "mytag-upd:"));
        QVERIFY(m_log->any("mytag-upd:"));
        QVERIFY(!store.executeSqlQueryAction(kAccount, "DELETE FROM nosuchtable", "mytag-exec:"));
        QVERIFY(m_log->any("mytag-exec:"));
        // This function takes no tag from its caller and logs a fixed one.
        QVERIFY(!store.updateLocalDBForSingleField(kAccount, settingTableName, "nosuch", "v"));
        QVERIFY(m_log->any("setlocdbfail--"));
    }

    // Names go into the statement text, so only plain identifiers pass.
    void namesMustBeIdentifiers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("statement") << "password FROM settingInfoTable; DROP TABLE mailInfoTable; --";
        QTest::newRow("quote") << "pass'word";
        QTest::newRow("blank") << "pass word";
        QTest::newRow("digit first") << "1password";
    }
    // Tries each name as a column in three functions, as a table, and as the key of an assignment.
    // A false result alone could also come from a failed statement, so the end of the test looks
    // at the database itself.
    void namesMustBeIdentifiers()
    {
        QFETCH(QString, name);
        RawStore raw(kAccount);
        QVERIFY(raw.exec("INSERT INTO settingInfoTable (mailaddress,password) VALUES (?,?)",
                         {kAccount, "pw"}));
        QVERIFY(!store.getVariantFromLocalDB(kAccount, settingTableName, name).isValid());
        QVERIFY(store.getMultiValueFromDB(kAccount, settingTableName, name).isEmpty());
        QVERIFY(!store.updateLocalDBForSingleField(kAccount, settingTableName, name, "x"));
        QVERIFY(!store.updateLocalDB(kAccount, name, "readflag=1", "t:"));
        QVERIFY(!store.updateLocalDB(kAccount, mailTableName, SqlAssignments{{name, 1}}, QString(),
                                     {}, "t:"));
        // Counts all tables of the account's file. init has dropped folderStateTable, so it is not
        // among the 4; a table added to new stores changes this number.
        QCOMPARE(raw.value("SELECT count(*) FROM sqlite_master WHERE type='table'").toInt(), 4);
        QCOMPARE(raw.value("SELECT password FROM settingInfoTable").toString(), QStringLiteral("pw"));
    }

    void columnFormAndIdLists()
    {
        QStringList ids;
        for (int i = 0; i < 1100; ++i)
            ids << QString("c%1").arg(i);
        QSqlDatabase db = store.getDatabase(kAccount);
        QVERIFY(db.transaction());
        for (const QString& id : ids)
            QVERIFY(store.insertTransactionIntoLocalDB(db, mailWith(id), "f:"));
        QVERIFY(db.commit());
        // Both values come before the ids in binding order. If a long list is spread over several
        // statements, they have to be bound again for each one, or later ids would go without
        // them. The ids c0 to c1049 are changed, c1050 to c1099 are not.
        QVERIFY(store.updateLocalDBForIdList(kAccount, mailTableName, "readflag=?,boxtype=?",
                                             {true, "Done"}, "mailid", ids.mid(0, 1050), "t:"));
        RawStore raw(kAccount);
        QCOMPARE(raw.value("SELECT count(*) FROM mailInfoTable WHERE readflag=1 AND boxtype='Done'").toInt(), 1050);
        // The form with column and value pairs: names go into the statement and are checked,
        // values are bound, so the apostrophe needs no escaping. The WHERE value is bound after
        // them.
        QVERIFY(store.updateLocalDB(kAccount, mailTableName,
                                    SqlAssignments{{"starflag", true}, {"boxtype", "O'Brien"}},
                                    "mailid=?", {"c1099"}, "t:"));
        QCOMPARE(raw.value("SELECT boxtype || starflag FROM mailInfoTable WHERE mailid='c1099'").toString(),
                 QStringLiteral("O'Brien1"));
        // Exactly one starred mail shows that the condition was applied and the update did not
        // reach the whole table.
        QCOMPARE(raw.value("SELECT count(*) FROM mailInfoTable WHERE starflag=1").toInt(), 1);
    }
};

// Runs the tests without a GUI application, so no display is needed. The .moc file has to be
// included after the class, because a Q_OBJECT class in a .cpp file gets its meta-object code that
// way.
QTEST_GUILESS_MAIN(TestStoreMailRows)
#include "tst_storeMailRows.moc"
