// The IMAP receiver against the test bed's Dovecot: headers of the standard
// and archive folders arrive over plain IMAP with STARTTLS and over IMAPS,
// vanished mails and emptied folders leave the store, local-only rows stay,
// the read and star flags follow the server, and a folder made anew (a new
// UIDVALIDITY) is received anew.

#include <QtTest>

#include "common/fileSizeLimit.h"
#include "common/logCapture.h"
#include "imapTestSupport.h"
#include "mail/message/MimeParse.h"
#include "thread/ThreadIMAP.h"

using namespace imapTest;

namespace {

const QString sentUtf8 = QString::fromUtf8("已发送");

QString uidValidityOnServer(const QString& address, const QString& folder)
{
    // "INBOX uidvalidity=1798307575"
    const QString out = Bed::doveadm({QStringLiteral("mailbox"), QStringLiteral("status"), QStringLiteral("-u"),
                                      address, QStringLiteral("uidvalidity"), folder});
    return out.section(QStringLiteral("uidvalidity="), 1).trimmed();
}

QString storedUidValidity(const QString& address, const QString& box)
{
    const QStringList v = operateDB().getStringListBySql(
        address, QStringLiteral("SELECT uidvalidity FROM %1 WHERE boxtype=?").arg(folderStateTableName), {box});
    return v.value(0);
}

QByteArray rawCopy(const QString& address, const QString& id)
{
    QFile f(MimeParse::storedCopyPath(address, id));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The folder deleted and made again on the server with other mails: a new
// UIDVALIDITY, UIDs from 1 again. Dovecot keeps INBOX, so its maildir
// loses its mails and their UID list instead.
bool makeFolderAnew(const bed::User& u, const QString& folder, const QStringList& subjects)
{
    if (folder == QLatin1String("INBOX")) {
        const QString md = bed::maildirOf(u);
        for (const char* sub : {"/cur", "/new"}) {
            QDir d(md + QLatin1String(sub));
            for (const QString& f : d.entryList(QDir::Files))
                if (!d.remove(f))
                    return false;
        }
        for (const char* f : {"dovecot-uidlist", "dovecot.index", "dovecot.index.log", "dovecot.index.cache"})
            QFile::remove(md + QLatin1Char('/') + QLatin1String(f));
    } else {
        if (Bed::doveadm({QStringLiteral("mailbox"), QStringLiteral("delete"), QStringLiteral("-u"), u.address,
                          folder})
                .isNull())
            return false;
        if (Bed::doveadm({QStringLiteral("mailbox"), QStringLiteral("create"), QStringLiteral("-u"), u.address,
                          folder})
                .isNull())
            return false;
    }
    for (const QString& subject : subjects)
        if (!bed::saveMail(u, bed::mail(QStringLiteral("new@tavix.test"), u.address, subject, "n"), folder))
            return false;
    return true;
}

struct Account
{
    bed::User user;
    QString port;
};

} // namespace

class tst_imapReceiveBed : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void receiveAcrossFolders_data();
    void receiveAcrossFolders();
    void storeFollowsServer();
    void bigFolderArrivesWhole();
    void folderMadeAnew_data();
    void folderMadeAnew();
    void olderStoreKeepsItsRows();
    void unchangedFoldersArePassedOver();
    void fullDiskAnnouncesWhatIsStored();

private:
    static bool receive(const Account& a, Recorder* rec = nullptr, int* skipped = nullptr);
};

void tst_imapReceiveBed::initTestCase()
{
    if (!Bed::available())
        QSKIP("the mail-server bed is not configured");
    useTemporaryAppData();
    QVERIFY(trustTestCa());
    registerMailMessageMetaType();
}

bool tst_imapReceiveBed::receive(const Account& a, Recorder* rec, int* skipped)
{
    ThreadIMAP receiver;
    if (rec) {
        connect(&receiver, &ThreadIMAP::signalUpdateMailList, rec, &Recorder::onStored);
        connect(&receiver, &ThreadIMAP::signalReceiveOverAllMails, rec, &Recorder::onOver);
        connect(&receiver, &ThreadIMAP::signalUpdateProgressBarTotalNum, rec, &Recorder::onTotal);
    }
    receiver.initLoginInfo(a.user.address, a.user.password, bed::host(), a.port);
    const bool ended = runToEnd(receiver, 120000);
    if (skipped)
        *skipped = receiver.skippedFolderCount();
    return ended;
}

// The disk fills during the run: the headers announced, the run's count
// and the store agree; no mail is listed that the store does not hold.
void tst_imapReceiveBed::fullDiskAnnouncesWhatIsStored()
{
    const int n = 2000;
    Account a{bed::addUser(QStringLiteral("imapfull")), bed::port("imap")};
    const QString to = a.user.address;
    QList<QByteArray> mails;
    for (int i = 1; i <= n; ++i)
        mails << bed::mail(QStringLiteral("s@tavix.test"), to, QStringLiteral("full %1").arg(i), "x");
    QVERIFY(bed::writeMaildir(a.user, mails));
    QVERIFY(!Bed::doveadm({"force-resync", "-u", to, "INBOX"}).isNull());
    createAccount(to, bed::host(), a.port, false);
    const qint64 room = QFileInfo(operateDB::storeFilePath(to)).size() + 512 * 1024;
    Recorder rec;
    {
        FileSizeLimit full{rlim_t(room)};
        QVERIFY(full.active());
        QVERIFY(receive(a, &rec));
    }
    operateDB::releaseThreadConnections();
    QStringList stored = idsOfBox(to, QStringLiteral("INBOX"));
    QStringList announced;
    for (const auto& m : qAsConst(rec.stored))
        announced << m.second;
    QVERIFY2(stored.size() < n, "the disk never filled");
    QVERIFY(!stored.isEmpty());
    stored.sort();
    announced.sort();
    QCOMPARE(announced, stored);
    QCOMPARE(rec.overStored, stored.size());
}

void tst_imapReceiveBed::receiveAcrossFolders_data()
{
    QTest::addColumn<bool>("tls");
    QTest::newRow("plain port, STARTTLS") << false;
    QTest::newRow("IMAPS") << true;
}

void tst_imapReceiveBed::receiveAcrossFolders()
{
    QFETCH(bool, tls);
    Account a{bed::addUser(QStringLiteral("imaprcv")), bed::port(tls ? "imaps" : "imap")};
    const QString to = a.user.address;
    // A Received line below other fields: the header is still taken whole.
    QVERIFY(bed::saveMail(a.user, bed::mail(QStringLiteral("one@tavix.test"), to, QStringLiteral("in one"), "1",
                                            "Received: from relay.tavix.test by mx.tavix.test\r\n")));
    QVERIFY(bed::saveMail(a.user, bed::mail(QStringLiteral("two@tavix.test"), to, QStringLiteral("in two"), "2")));
    QVERIFY(bed::saveMail(a.user, bed::mail(QStringLiteral("three@tavix.test"), to, QStringLiteral("in three"), "3")));
    QVERIFY(bed::saveMail(a.user, bed::mail(to, QStringLiteral("x@tavix.test"), QStringLiteral("a draft"), "d"),
                          QStringLiteral("Drafts")));
    QVERIFY(bed::saveMail(a.user, bed::mail(to, QStringLiteral("x@tavix.test"), QStringLiteral("sent one"), "s"),
                          QStringLiteral("&XfJT0ZAB-")));
    QVERIFY(bed::saveMail(a.user, bed::mail(QStringLiteral("arch@tavix.test"), to, QStringLiteral("archived"), "a"),
                          QStringLiteral("Archive/2024")));
    QVERIFY(Bed::flags(to, QStringLiteral("add"), QStringLiteral("\\Seen"), QStringLiteral("INBOX"), QStringLiteral("1")));
    QVERIFY(Bed::flags(to, QStringLiteral("add"), QStringLiteral("\\Flagged"), QStringLiteral("INBOX"), QStringLiteral("2")));
    createAccount(to, bed::host(), a.port, tls);

    const int loginsBefore = Bed::logins(to).size();
    Recorder rec;
    QVERIFY(receive(a, &rec));
    QCOMPARE(rec.overCount, 1);
    QCOMPARE(rec.overStored, 6);

    QCOMPARE(idsOfBox(to, QStringLiteral("INBOX")), (QStringList{"INBOX-uid-1", "INBOX-uid-2", "INBOX-uid-3"}));
    QCOMPARE(idsOfBox(to, QStringLiteral("Drafts")), QStringList{"Drafts-uid-1"});
    QCOMPARE(idsOfBox(to, QStringLiteral("&XfJT0ZAB-")), QStringList{"&XfJT0ZAB--uid-1"});
    QCOMPARE(idsOfBox(to, QStringLiteral("Archive/2024")), QStringList{"Archive/2024-uid-1"});

    const Row one = row(to, QStringLiteral("INBOX-uid-1"));
    QCOMPARE(one.subject, QStringLiteral("in one"));
    QVERIFY(one.sender.contains(QStringLiteral("one@tavix.test")));
    QVERIFY(one.read);
    QVERIFY(!one.complete);
    QVERIFY(!one.size.isEmpty());
    const Row two = row(to, QStringLiteral("INBOX-uid-2"));
    QVERIFY(!two.read);   // \Flagged alone
    QVERIFY(two.star);
    QCOMPARE(row(to, QStringLiteral("Drafts-uid-1")).subject, QStringLiteral("a draft"));
    QCOMPARE(row(to, QStringLiteral("&XfJT0ZAB--uid-1")).subject, QStringLiteral("sent one"));
    QCOMPARE(row(to, QStringLiteral("Archive/2024-uid-1")).subject, QStringLiteral("archived"));

    // Every folder reported its count; the inbox first.
    QVERIFY(rec.totals.size() >= 5);
    QCOMPARE(rec.totals.first().first, 3);

    // One login for the libcurl requests, one for the header socket, both
    // over TLS (the plain port upgrades with STARTTLS).
    const QStringList logins = Bed::logins(to).mid(loginsBefore);
    QCOMPARE(logins.size(), 2);
    for (const QString& l : logins)
        QVERIFY2(l.contains(QStringLiteral("TLS")), qPrintable(l));
}

void tst_imapReceiveBed::storeFollowsServer()
{
    Account a{bed::addUser(QStringLiteral("imapsync")), bed::port("imap")};
    const QString to = a.user.address;
    for (int i = 1; i <= 4; ++i)
        QVERIFY(bed::saveMail(a.user, bed::mail(QStringLiteral("s@tavix.test"), to, QStringLiteral("m%1").arg(i), "x")));
    QVERIFY(bed::saveMail(a.user, bed::mail(QStringLiteral("s@tavix.test"), to, QStringLiteral("arch"), "x"),
                          QStringLiteral("Archive/2024")));
    QVERIFY(Bed::flags(to, QStringLiteral("add"), QStringLiteral("\\Seen"), QStringLiteral("INBOX"), QStringLiteral("1")));
    createAccount(to, bed::host(), a.port, false);
    QVERIFY(receive(a));
    QCOMPARE(idsOfBox(to, QStringLiteral("INBOX")).size(), 4);
    QCOMPARE(idsOfBox(to, QStringLiteral("Archive/2024")).size(), 1);

    // Local-only rows in server folders: an unsent draft, a kept mail.
    insertRow(to, QStringLiteral("draft-local-1"), QStringLiteral("Drafts"), QStringLiteral("unsent"));
    insertRow(to, QStringLiteral("kept-7"), QStringLiteral("INBOX"), QStringLiteral("kept"), true, true);

    // Elsewhere: one mail expunged, flags changed both ways, a folder emptied,
    // a new mail.
    QVERIFY(Bed::expunge(to, QStringLiteral("INBOX"), QStringLiteral("2")));
    QVERIFY(Bed::flags(to, QStringLiteral("remove"), QStringLiteral("\\Seen"), QStringLiteral("INBOX"), QStringLiteral("1")));
    QVERIFY(Bed::flags(to, QStringLiteral("add"), QStringLiteral("\\Seen \\Flagged"), QStringLiteral("INBOX"),
                       QStringLiteral("3")));
    QVERIFY(Bed::expunge(to, QStringLiteral("Archive/2024"), QStringLiteral("1:*")));
    QVERIFY(bed::saveMail(a.user, bed::mail(QStringLiteral("s@tavix.test"), to, QStringLiteral("m5"), "x")));

    Recorder rec;
    QVERIFY(receive(a, &rec));
    QCOMPARE(idsOfBox(to, QStringLiteral("INBOX")),
             (QStringList{"INBOX-uid-1", "INBOX-uid-3", "INBOX-uid-4", "INBOX-uid-5", "kept-7"}));
    QVERIFY(idsOfBox(to, QStringLiteral("Archive/2024")).isEmpty());
    QCOMPARE(idsOfBox(to, QStringLiteral("Drafts")), QStringList{"draft-local-1"});
    QCOMPARE(rec.stored.size(), 1);
    QCOMPARE(rec.stored.first().second, QStringLiteral("INBOX-uid-5"));

    QVERIFY(!row(to, QStringLiteral("INBOX-uid-1")).read);
    const Row three = row(to, QStringLiteral("INBOX-uid-3"));
    QVERIFY(three.read);
    QVERIFY(three.star);
    QVERIFY(!row(to, QStringLiteral("INBOX-uid-4")).read);
    const Row kept = row(to, QStringLiteral("kept-7"));
    QVERIFY(kept.read);
    QVERIFY(kept.star);
}

void tst_imapReceiveBed::bigFolderArrivesWhole()
{
    // Enough mails that one UID SEARCH line is far longer than libcurl's
    // default buffer, and that the headers take many batches.
    const int n = 3000;
    Account a{bed::addUser(QStringLiteral("imapbig")), bed::port("imaps")};
    const QString to = a.user.address;
    QList<QByteArray> mails;
    for (int i = 1; i <= n; ++i)
        mails << bed::mail(QStringLiteral("s@tavix.test"), to, QStringLiteral("big %1").arg(i), "x");
    QVERIFY(bed::writeMaildir(a.user, mails));
    QVERIFY(!Bed::doveadm({"force-resync", "-u", to, "INBOX"}).isNull());
    createAccount(to, bed::host(), a.port, true);
    Recorder rec;
    QVERIFY(receive(a, &rec));
    QCOMPARE(rec.overStored, n);
    QCOMPARE(idsOfBox(to, QStringLiteral("INBOX")).size(), n);
    QCOMPARE(row(to, QStringLiteral("INBOX-uid-2999")).subject, QStringLiteral("big 2999"));
}

void tst_imapReceiveBed::folderMadeAnew_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("untouched");   // another folder with a mail of its own
    QTest::addColumn<bool>("tls");
    QTest::newRow("archive folder") << QStringLiteral("Archive/2024") << QStringLiteral("INBOX") << false;
    QTest::newRow("inbox, IMAPS") << QStringLiteral("INBOX") << QStringLiteral("&XfJT0ZAB-") << true;
}

void tst_imapReceiveBed::folderMadeAnew()
{
    QFETCH(QString, folder);
    QFETCH(QString, untouched);
    QFETCH(bool, tls);
    Account a{bed::addUser(QStringLiteral("imapuidv")), bed::port(tls ? "imaps" : "imap")};
    const QString to = a.user.address;
    for (int i = 1; i <= 4; ++i)
        QVERIFY(bed::saveMail(a.user, bed::mail(QStringLiteral("old@tavix.test"), to, QStringLiteral("old %1").arg(i),
                                                "o"),
                              folder));
    QVERIFY(bed::saveMail(a.user, bed::mail(QStringLiteral("s@tavix.test"), to, QStringLiteral("stays"), "s"),
                          untouched));
    createAccount(to, bed::host(), a.port, tls);
    QVERIFY(receive(a));
    const QString p = folder + QStringLiteral("-uid-");
    QCOMPARE(idsOfBox(to, folder), (QStringList{p + "1", p + "2", p + "3", p + "4"}));
    QVERIFY(rawCopy(to, p + QStringLiteral("4")).contains("old 4"));
    const QString before = uidValidityOnServer(to, folder);
    QVERIFY(!before.isEmpty());
    QCOMPARE(storedUidValidity(to, folder), before);
    // A draft that never reached the server stays whatever the folder does.
    insertRow(to, QStringLiteral("draft-local-1"), folder, QStringLiteral("local"));

    QVERIFY(makeFolderAnew(a.user, folder, {QStringLiteral("new A"), QStringLiteral("new B")}));
    const QString after = uidValidityOnServer(to, folder);
    QVERIFY(!after.isEmpty());
    QVERIFY(after != before);
    QCOMPARE(Bed::uids(to, folder), (QStringList{"1", "2"}));

    Recorder rec;
    {
        LogCapture log(LogCapture::AlsoForward);
        QVERIFY(receive(a, &rec));
        QStringList said;
        for (const QString& l : log.all())
            if (l.contains(QStringLiteral("UIDVALIDITY")))
                said << l;
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(folder) && said.first().contains(after), qPrintable(said.first()));
        QVERIFY(!said.first().contains(a.user.password));
    }
    QCOMPARE(idsOfBox(to, folder), (QStringList{p + "1", p + "2", "draft-local-1"}));
    QCOMPARE(row(to, p + QStringLiteral("1")).subject, QStringLiteral("new A"));
    QCOMPARE(row(to, p + QStringLiteral("2")).subject, QStringLiteral("new B"));
    QCOMPARE(row(to, QStringLiteral("draft-local-1")).subject, QStringLiteral("local"));
    QCOMPARE(storedUidValidity(to, folder), after);
    // Raw copies: the reused ids hold the new mails, the others are gone.
    QVERIFY(rawCopy(to, p + QStringLiteral("1")).contains("new A"));
    QVERIFY(!rawCopy(to, p + QStringLiteral("1")).contains("old 1"));
    QVERIFY(rawCopy(to, p + QStringLiteral("2")).contains("new B"));
    QVERIFY(!QFile::exists(MimeParse::storedCopyPath(to, p + QStringLiteral("3"))));
    QVERIFY(!QFile::exists(MimeParse::storedCopyPath(to, p + QStringLiteral("4"))));
    // Only the two new mails came; the other folder was left alone.
    QCOMPARE(rec.stored.size(), 2);
    for (const auto& s : qAsConst(rec.stored))
        QCOMPARE(s.first, folder);
    QCOMPARE(idsOfBox(to, untouched).size(), 1);

    // Unchanged since: nothing is fetched, nothing dropped.
    Recorder again;
    QVERIFY(receive(a, &again));
    QCOMPARE(again.overStored, 0);
    QVERIFY(again.stored.isEmpty());
    QCOMPARE(idsOfBox(to, folder), (QStringList{p + "1", p + "2", "draft-local-1"}));
    QCOMPARE(row(to, p + QStringLiteral("1")).subject, QStringLiteral("new A"));
}

void tst_imapReceiveBed::olderStoreKeepsItsRows()
{
    // A store written before the folders' UIDVALIDITY was kept: no table,
    // rows of the server's mails already there. Its first run records the
    // value and takes the rows as they are.
    Account a{bed::addUser(QStringLiteral("imapolder")), bed::port("imap")};
    const QString to = a.user.address;
    for (int i = 1; i <= 3; ++i)
        QVERIFY(bed::saveMail(a.user, bed::mail(QStringLiteral("s@tavix.test"), to, QStringLiteral("m%1").arg(i), "x")));
    createAccount(to, bed::host(), a.port, false);
    QVERIFY(operateDB().executeSqlQueryAction(to, QStringLiteral("DROP TABLE IF EXISTS %1").arg(folderStateTableName),
                                              QStringLiteral("test")));
    insertRow(to, QStringLiteral("INBOX-uid-1"), QStringLiteral("INBOX"), QStringLiteral("as stored 1"));
    insertRow(to, QStringLiteral("INBOX-uid-2"), QStringLiteral("INBOX"), QStringLiteral("as stored 2"));

    Recorder rec;
    QVERIFY(receive(a, &rec));
    QCOMPARE(idsOfBox(to, QStringLiteral("INBOX")), (QStringList{"INBOX-uid-1", "INBOX-uid-2", "INBOX-uid-3"}));
    QCOMPARE(row(to, QStringLiteral("INBOX-uid-1")).subject, QStringLiteral("as stored 1"));
    QCOMPARE(row(to, QStringLiteral("INBOX-uid-2")).subject, QStringLiteral("as stored 2"));
    QCOMPARE(rec.stored.size(), 1);
    QCOMPARE(rec.stored.first().second, QStringLiteral("INBOX-uid-3"));
    QCOMPARE(storedUidValidity(to, QStringLiteral("INBOX")), uidValidityOnServer(to, QStringLiteral("INBOX")));
    QVERIFY(!storedUidValidity(to, QStringLiteral("Drafts")).isEmpty());
}

// A folder that neither the server nor the store changed since its last
// complete pass is passed over; any change on either side (a flag on the
// server, a flag or a row only in the store, a new mail) brings the whole
// pass back for that folder alone, with the outcome it always had.
void tst_imapReceiveBed::unchangedFoldersArePassedOver()
{
    Account a{bed::addUser(QStringLiteral("imapidle")), bed::port("imaps")};
    const QString to = a.user.address;
    for (int i = 1; i <= 3; ++i)
        QVERIFY(bed::saveMail(a.user, bed::mail(QStringLiteral("s@tavix.test"), to, QStringLiteral("m%1").arg(i), "x")));
    QVERIFY(bed::saveMail(a.user, bed::mail(QStringLiteral("s@tavix.test"), to, QStringLiteral("arch"), "x"),
                          QStringLiteral("Archive/2024")));
    createAccount(to, bed::host(), a.port, true);
    int skipped = -1;
    QVERIFY(receive(a, nullptr, &skipped));
    QCOMPARE(skipped, 0);
    QCOMPARE(idsOfBox(to, QStringLiteral("INBOX")).size(), 3);

    // Nothing changed: every folder passed over (INBOX and the archive at least).
    Recorder idle;
    QVERIFY(receive(a, &idle, &skipped));
    const int all = skipped;
    QVERIFY2(all >= 2, qPrintable(QString::number(all)));
    QVERIFY(idle.stored.isEmpty());

    // A flag set on the server: INBOX alone takes the whole pass.
    QVERIFY(Bed::flags(to, QStringLiteral("add"), QStringLiteral("\\Flagged"), QStringLiteral("INBOX"), QStringLiteral("1")));
    QVERIFY(receive(a, nullptr, &skipped));
    QCOMPARE(skipped, all - 1);
    QVERIFY(row(to, QStringLiteral("INBOX-uid-1")).star);
    QVERIFY(receive(a, nullptr, &skipped));
    QCOMPARE(skipped, all);

    // A flag changed in the store only: the server's flag comes back.
    QVERIFY(!row(to, QStringLiteral("INBOX-uid-2")).read);
    QVERIFY(operateDB().executeSqlQueryAction(
        to, QStringLiteral("UPDATE %1 SET readflag=1 WHERE mailid=?").arg(mailTableName), QStringLiteral("test"),
        {QStringLiteral("INBOX-uid-2")}));
    QVERIFY(receive(a, nullptr, &skipped));
    QCOMPARE(skipped, all - 1);
    QVERIFY(!row(to, QStringLiteral("INBOX-uid-2")).read);

    // A row gone from the store only: the mail is received again.
    QVERIFY(operateDB().executeSqlQueryAction(to, QStringLiteral("DELETE FROM %1 WHERE mailid=?").arg(mailTableName),
                                              QStringLiteral("test"), {QStringLiteral("INBOX-uid-3")}));
    Recorder again;
    QVERIFY(receive(a, &again, &skipped));
    QCOMPARE(skipped, all - 1);
    QCOMPARE(again.stored.size(), 1);
    QCOMPARE(again.stored.first().second, QStringLiteral("INBOX-uid-3"));

    // A new mail in the archive folder.
    QVERIFY(bed::saveMail(a.user, bed::mail(QStringLiteral("s@tavix.test"), to, QStringLiteral("arch2"), "x"),
                          QStringLiteral("Archive/2024")));
    Recorder fresh;
    QVERIFY(receive(a, &fresh, &skipped));
    QCOMPARE(skipped, all - 1);
    QCOMPARE(fresh.stored.size(), 1);
    QCOMPARE(idsOfBox(to, QStringLiteral("Archive/2024")).size(), 2);
}

QTEST_GUILESS_MAIN(tst_imapReceiveBed)
#include "tst_imapReceiveBed.moc"
