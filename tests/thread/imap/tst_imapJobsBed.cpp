// IMAP and POP3 jobs of the multi-purpose worker against the test bed's
// Dovecot, their effects checked with doveadm: flags both ways, copy, move
// and delete (and that a deleted mail does not come back), folder create,
// rename and delete, the folder list, draft upload with its re-key,
// whole-mail fetch of a header-only row, and POP3 DELE.

#include <QtTest>

#include "imapTestSupport.h"
#include "mail/message/MimeParse.h"
#include "thread/ThreadIMAP.h"
#include "thread/ThreadPublic.h"

using namespace imapTest;

namespace {

// What run() hands back: the first and last argument of the one report the job gave. With done
// false both strings are empty, and an empty result does not start with "error", so done is what
// tells silence from success.
struct Job
{
    QString first;
    QString result;
    bool done = false;
};

// Arguments for one job, all optional. run() passes nearly every field on whatever the mode, so a
// test fills just those its mode needs and leaves the rest empty.
struct Setup
{
    QString box;
    QStringList ids;
    QString sign;
    QString flag;
    QString target;
    bool move = false;
    QString folderArgument;
    QString renameTo;   // a rename's new name; folderArgument is the old one
    QString sendingId;
    QString objectName;
    QString password;   // empty: the account's own
    QString port;       // empty: the account's IMAP port
};

// Builds the setup for a flag change. The flag is named without its backslash: sign "+" with
// "Seen" shows up on the server as \Seen, and "-" takes it off again.
Setup flagJob(const QString& box, const QStringList& ids, const QString& sign, const QString& flag)
{
    Setup s;
    s.box = box;
    s.ids = ids;
    s.sign = sign;
    s.flag = flag;
    return s;
}

// Builds the setup for a copy or move. The mode given to run() is separate from the move flag
// here, so callers keep the two in step: ModeCopy with false, ModeMove with true.
Setup copyJob(const QString& box, const QStringList& ids, const QString& target, bool move)
{
    Setup s;
    s.box = box;
    s.ids = ids;
    s.target = target;
    s.move = move;
    return s;
}

// Puts a folder list in a fixed order, so that a comparison does not depend on the order in which
// the server lists its folders. Whole "name|name" entries are sorted, and '/' comes before '|', so
// "Projects/Alpha|Projects/Alpha" lands ahead of "Projects|Projects" in the expected strings.
QString sortedEntries(const QString& list)
{
    QStringList e = list.split(QLatin1Char(';'));
    e.sort();
    return e.join(QLatin1Char(';'));
}

} // namespace

// Each test that talks to the server first adds its own user and fills m_user, and the IMAP ones
// m_port too, since run() and receive() read both. Neither passes on a TLS choice; that is a
// setting of the local account row, which therefore has to exist and fit the port before a job
// runs.
class tst_imapJobsBed : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pureRules();
    void flagsReachServer();
    void copyMoveDelete();
    // Qt Test pairs this slot with failuresAreReported() by the _data suffix and calls the test
    // once per row; renaming one means renaming both.
    void failuresAreReported_data();
    void failuresAreReported();
    void folderCommandsAndList();
    void folderNamesWithSpacesAndStandardWords();
    void draftUploadAndRekey();
    void fetchCompletesHeaderOnlyRow();
    void pop3Delete();

private:
    Job run(int mode, const Setup& s);
    bool receive(const QString& port = QString());

    // Account of the running test, replaced at the start of every server test.
    bed::User m_user;
    // Port used when a Setup or receive() names none. It keeps its value from one test to the next
    // until it is set again.
    QString m_port;
};

void tst_imapJobsBed::initTestCase()
{
    // A skip in initTestCase() skips the whole class, so pureRules() does not run without the bed
    // either, although it needs no server.
    if (!Bed::available())
        QSKIP("the mail-server bed is not configured");
    useTemporaryAppData();
    QVERIFY(trustTestCa());
    registerMailMessageMetaType();
}

// Runs one job to its end and returns its report. Several signals feed the same recorder because
// the modes report in different ways: a draft upload, a fetch and a folder job each have their
// own. The caller sees one Job whichever signal came.
Job tst_imapJobsBed::run(int mode, const Setup& s)
{
    // An empty password or port stands for the account's own value, so a test cannot use this to
    // log in with a truly empty password.
    ThreadPublic job(m_user.address, mode, s.password.isEmpty() ? m_user.password : s.password, bed::host(),
                     s.port.isEmpty() ? m_port : s.port);
    job.setBoxName(s.box);
    job.setMailIDList(s.ids);
    job.setAddOrRemoveFlag(s.sign, s.flag);
    job.setMoveCopyPara(s.target, s.move);
    // A rename carries two names and has its own setter, which keeps names with spaces apart; all
    // other modes take the single folder name.
    if (mode == ThreadPublic::ModeRenameFolder)
        job.setRenameFolderNames(s.folderArgument, s.renameTo);
    else
        job.setOperateFolderName(s.folderArgument);
    job.setSendingMailID(s.sendingId);
    job.setObjectName(s.objectName);
    // Connected before the job starts, so that no report can be missed.
    Recorder rec;
    connect(&job, &ThreadPublic::signalThreadPublicProcessOver, &rec, &Recorder::onTwo);
    connect(&job, &ThreadPublic::signalGetUIDListOver, &rec, &Recorder::onTwo);
    connect(&job, &ThreadPublic::signalGetMailForImapOver, &rec, &Recorder::onThree);
    connect(&job, &ThreadPublic::signalSendDraftSuccessStatus, &rec, &Recorder::onDraft);
    Job out;
    // Exactly one report is demanded: a job that stays silent, reports twice or does not end in
    // the time allowed comes back with done still false.
    if (!runToEnd(job, 120000) || rec.processOver.size() != 1)
        return out;
    out.done = true;
    // The two ends of the recorded argument list are taken, which serves signals with two
    // arguments as well as those with more.
    out.first = rec.processOver.first().first();
    out.result = rec.processOver.first().last();
    return out;
}

// Runs one full receive with a fresh receiver, so that what it knows of earlier mail has to come
// from the local database and not from a previous run.
bool tst_imapJobsBed::receive(const QString& port)
{
    ThreadIMAP receiver;
    receiver.initLoginInfo(m_user.address, m_user.password, bed::host(), port.isEmpty() ? m_port : port);
    return runToEnd(receiver, 120000);
}

// Checks the static helpers on plain strings; no account, database or connection takes part.
void tst_imapJobsBed::pureRules()
{
    // The UID is what follows "-uid-", even when the folder name holds a slash and digits. An id
    // without that mark, such as a POP3 one, comes back whole.
    QCOMPARE(ThreadPublic::uidOfMailId(QStringLiteral("INBOX-uid-12")), QStringLiteral("12"));
    QCOMPARE(ThreadPublic::uidOfMailId(QStringLiteral("Archive/2024-uid-7")), QStringLiteral("7"));
    QCOMPARE(ThreadPublic::uidOfMailId(QStringLiteral("000001ab")), QStringLiteral("000001ab"));

    // The UID field is compared, never the number; ids without a pair are skipped.
    QCOMPARE(ThreadPublic::sequenceNumbersOfMails({"INBOX-uid-12", "INBOX-uid-99"}, {"12 45", "3 12"}),
             QStringList{"3"});
    // Each pair is "sequence number, UID". Looking for 12 must not hit "1 120", where 12 is just
    // the beginning of the UID, so only the 2 of "2 12" is returned.
    QCOMPARE(ThreadPublic::sequenceNumbersOfMails({"12"}, {"1 120", "2 12"}), QStringList{"2"});
    // The answer follows the order of the ids asked for, not that of the pairs: b gives 9, then a
    // gives 4.
    QCOMPARE(ThreadPublic::sequenceNumbersOfMails({"b", "a"}, {"4 a", "9 b"}), (QStringList{"9", "4"}));

    QString vanished, added;
    // Lists are "name|name" entries joined by ';'. Entries found only in the first list have
    // vanished, those only in the second are added, and A|a, present in both, shows up in neither.
    ThreadPublic::diffArchiveLists("A|a;B|b", "A|a;C|c", vanished, added);
    QCOMPARE(vanished, QStringLiteral("B|b"));
    QCOMPARE(added, QStringLiteral("C|c"));
    // A folder gone with nothing new still counts as gone.
    ThreadPublic::diffArchiveLists("A|a;B|b", "A|a", vanished, added);
    QCOMPARE(vanished, QStringLiteral("B|b"));
    QCOMPARE(added, QString());
    ThreadPublic::diffArchiveLists("A|a;B|b", "C|c", vanished, added);
    QCOMPARE(vanished, QStringLiteral("A|a;B|b"));
    QCOMPARE(added, QStringLiteral("C|c"));
    // Two empty lists must give empty results, not one empty entry, although splitting an empty
    // string yields one.
    ThreadPublic::diffArchiveLists(QString(), QString(), vanished, added);
    QVERIFY(vanished.isEmpty() && added.isEmpty());
}

void tst_imapJobsBed::flagsReachServer()
{
    m_user = bed::addUser(QStringLiteral("imapflag"));
    m_port = bed::port("imap");
    const QString me = m_user.address;
    // The mails are saved one by one into a new mailbox, so they get UIDs 1 to 3; the ids used
    // below rest on that.
    for (int i = 1; i <= 3; ++i)
        QVERIFY(bed::saveMail(m_user, bed::mail(QStringLiteral("s@tavix.test"), me, QStringLiteral("f%1").arg(i), "x")));
    createAccount(me, bed::host(), m_port, false);

    Job j = run(ThreadPublic::ModeSeenFlag, flagJob(QStringLiteral("INBOX"), {"INBOX-uid-1", "INBOX-uid-3"}, "+", "Seen"));
    QVERIFY(j.done);
    // The report's key is the address, a number that goes with the mode and the ids joined by
    // commas, with nothing between the three parts. Other modes show other numbers, such as 10 for
    // create and 12 for rename.
    QCOMPARE(j.first, me + QStringLiteral("2INBOX-uid-1,INBOX-uid-3"));
    QVERIFY2(!j.result.startsWith(QLatin1String("error")), qPrintable(j.result));
    QCOMPARE(Bed::uidsAndFlags(me, QStringLiteral("INBOX")),
             (QStringList{"1 \\Seen", "2", "3 \\Seen"}));

    // Another client expunges the first mail: the job still acts on the
    // mail it was given, not on whatever now sits at its old position.
    QVERIFY(Bed::expunge(me, QStringLiteral("INBOX"), QStringLiteral("1")));
    // With UID 1 gone, UID 3 has moved from position 3 to position 2. A job that took the UID for
    // a position would miss it, or hit another mail.
    j = run(ThreadPublic::ModeStarFlag, flagJob(QStringLiteral("INBOX"), {"INBOX-uid-3"}, "+", "Flagged"));
    QVERIFY(!j.result.startsWith(QLatin1String("error")));
    QCOMPARE(Bed::uidsAndFlags(me, QStringLiteral("INBOX")), (QStringList{"2", "3 \\Flagged \\Seen"}));
    // Removing \Seen must leave \Flagged alone, so the change has to touch the named flag and not
    // replace the whole set.
    j = run(ThreadPublic::ModeSeenFlag, flagJob(QStringLiteral("INBOX"), {"INBOX-uid-3"}, "-", "Seen"));
    QCOMPARE(Bed::uidsAndFlags(me, QStringLiteral("INBOX")), (QStringList{"2", "3 \\Flagged"}));

    // And back: the receiver takes the server's flags.
    QVERIFY(receive());
    // This is the first receive of the test, so the rows come straight from the server's state: no
    // \Seen means unread, \Flagged means starred, and the mail expunged earlier never got a row.
    QVERIFY(!row(me, QStringLiteral("INBOX-uid-3")).read);
    QVERIFY(row(me, QStringLiteral("INBOX-uid-3")).star);
    QVERIFY(!row(me, QStringLiteral("INBOX-uid-1")).exists);
}

void tst_imapJobsBed::copyMoveDelete()
{
    m_user = bed::addUser(QStringLiteral("imapcopy"));
    m_port = bed::port("imaps");
    const QString me = m_user.address;
    for (int i = 1; i <= 4; ++i)
        QVERIFY(bed::saveMail(m_user, bed::mail(QStringLiteral("s@tavix.test"), me, QStringLiteral("c%1").arg(i), "x")));
    // A null answer is taken as failure. Creating a mailbox succeeds without printing anything, so
    // an empty answer has to pass.
    QVERIFY(!Bed::doveadm({"mailbox", "create", "-u", me, "Archive/2024"}).isNull());
    createAccount(me, bed::host(), m_port, true);
    QVERIFY(receive());
    QCOMPARE(idsOfBox(me, QStringLiteral("INBOX")).size(), 4);

    Job j = run(ThreadPublic::ModeCopy, copyJob(QStringLiteral("INBOX"), {"INBOX-uid-1"}, QStringLiteral("Archive/2024"), false));
    QVERIFY2(!j.result.startsWith(QLatin1String("error")), qPrintable(j.result));
    QCOMPARE(Bed::uids(me, QStringLiteral("INBOX")), (QStringList{"1", "2", "3", "4"}));
    // The target folder hands out its own UIDs, so the copy is 1 there because it is the first
    // mail in it.
    QCOMPARE(Bed::uids(me, QStringLiteral("Archive/2024")), QStringList{"1"});

    j = run(ThreadPublic::ModeMove, copyJob(QStringLiteral("INBOX"), {"INBOX-uid-2", "INBOX-uid-3"}, QStringLiteral("Archive/2024"), true));
    QVERIFY2(!j.result.startsWith(QLatin1String("error")), qPrintable(j.result));
    QCOMPARE(Bed::uids(me, QStringLiteral("INBOX")), (QStringList{"1", "4"}));
    // The moved mails are 2 and 3 here because the earlier copy already holds 1; that they had the
    // same UIDs in INBOX is chance.
    QCOMPARE(Bed::uids(me, QStringLiteral("Archive/2024")), (QStringList{"1", "2", "3"}));

    // Delete: flagged and expunged, only the job's own mail.
    QVERIFY(Bed::flags(me, QStringLiteral("add"), QStringLiteral("\\Deleted"), QStringLiteral("INBOX"), QStringLiteral("1")));
    // Mail 1 already carries \Deleted from elsewhere, so a plain EXPUNGE would remove it along
    // with mail 4. It has to survive the job with its flag.
    j = run(ThreadPublic::ModeDeletedFlag, flagJob(QStringLiteral("INBOX"), {"INBOX-uid-4"}, "+", "Deleted"));
    QVERIFY2(!j.result.startsWith(QLatin1String("error")), qPrintable(j.result));
    QCOMPARE(Bed::uidsAndFlags(me, QStringLiteral("INBOX")), QStringList{"1 \\Deleted"});

    // The form drops the rows itself; the next receive does not bring them back.
    operateDB().deleteLocalMailByMailID(me, {"INBOX-uid-2", "INBOX-uid-3", "INBOX-uid-4"});
    QVERIFY(receive());
    // Mail 1 keeps its local row although it is marked \Deleted, since it still exists on the
    // server.
    QCOMPARE(idsOfBox(me, QStringLiteral("INBOX")), QStringList{"INBOX-uid-1"});
    QCOMPARE(idsOfBox(me, QStringLiteral("Archive/2024")),
             (QStringList{"Archive/2024-uid-1", "Archive/2024-uid-2", "Archive/2024-uid-3"}));
}

// Each row spoils one thing and leaves the rest valid. An empty password means the correct one,
// through the fallback in run(). The mode is cast to int because the type streamed in has to match
// the column's type.
void tst_imapJobsBed::failuresAreReported_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("closedPort");
    QTest::newRow("copy to a missing folder") << int(ThreadPublic::ModeCopy) << QStringLiteral("NoSuchFolder") << QString() << false;
    QTest::newRow("move to a missing folder") << int(ThreadPublic::ModeMove) << QStringLiteral("NoSuchFolder") << QString() << false;
    QTest::newRow("flag, wrong password") << int(ThreadPublic::ModeSeenFlag) << QString() << QStringLiteral("wrong") << false;
    QTest::newRow("flag, server unreachable") << int(ThreadPublic::ModeSeenFlag) << QString() << QString() << true;
    QTest::newRow("create, wrong password") << int(ThreadPublic::ModeCreateFolder) << QString() << QStringLiteral("wrong") << false;
}

void tst_imapJobsBed::failuresAreReported()
{
    QFETCH(int, mode);
    QFETCH(QString, target);
    QFETCH(QString, password);
    QFETCH(bool, closedPort);
    m_user = bed::addUser(QStringLiteral("imapfail"));
    m_port = bed::port("imap");
    QVERIFY(bed::saveMail(m_user, bed::mail(QStringLiteral("s@tavix.test"), m_user.address, QStringLiteral("x"), "x")));
    createAccount(m_user.address, bed::host(), m_port, false);
    // One setup serves all rows: flag, target and folder name are all filled in, and the mode
    // decides which of them count.
    Setup s = flagJob(QStringLiteral("INBOX"), {"INBOX-uid-1"}, "+", "Seen");
    s.target = target;
    s.move = mode == ThreadPublic::ModeMove;
    s.folderArgument = QStringLiteral("NewOne");
    s.password = password;
    if (closedPort)
        s.port = bed::closedPort();
    const Job j = run(mode, s);
    QVERIFY(j.done);
    // The prefix is checked with its colon and space, so a reason can follow it; the fetch job by
    // contrast answers with the bare word "error".
    QVERIFY2(j.result.startsWith(QLatin1String("error: ")), qPrintable(j.result));
    // Nothing happened on the server.
    QCOMPARE(Bed::uidsAndFlags(m_user.address, QStringLiteral("INBOX")), QStringList{"1"});
    QVERIFY(!Bed::mailboxes(m_user.address).contains(QStringLiteral("NewOne")));
}

void tst_imapJobsBed::folderCommandsAndList()
{
    m_user = bed::addUser(QStringLiteral("imapfold"));
    m_port = bed::port("imap");
    const QString me = m_user.address;
    createAccount(me, bed::host(), m_port, false);

    // This setup is reused to the end of the test, so values set for one job are still there for
    // the next. renameTo stays filled after the rename, which does no harm because run() reads it
    // in rename mode only.
    Setup s;
    s.folderArgument = QStringLiteral("Projects");
    Job j = run(ThreadPublic::ModeCreateFolder, s);
    QCOMPARE(j.first, me + QStringLiteral("10Projects"));
    QVERIFY2(!j.result.startsWith(QLatin1String("error")), qPrintable(j.result));
    s.folderArgument = QStringLiteral("Projects/Alpha");
    QVERIFY(!run(ThreadPublic::ModeCreateFolder, s).result.startsWith(QLatin1String("error")));
    s.folderArgument = QStringLiteral("Old");
    QVERIFY(!run(ThreadPublic::ModeCreateFolder, s).result.startsWith(QLatin1String("error")));
    QVERIFY(Bed::mailboxes(me).contains(QStringLiteral("Projects/Alpha")));

    // The folder list: stored, and the mails of a vanished folder go.
    insertRow(me, QStringLiteral("Gone-uid-1"), QStringLiteral("Gone"), QStringLiteral("of a vanished folder"));
    // The stored list is seeded with one folder the server lacks and one it has. Against the
    // server's list, Gone has vanished and its row must go, Old is unchanged, and the two Projects
    // folders are new.
    operateDB().updateLocalDBForSingleField(me, settingTableName, QStringLiteral("archivefolder"),
                                            QStringLiteral("Gone|Gone;Old|Old"));
    j = run(ThreadPublic::ModeFolderList, Setup());
    QCOMPARE(j.first, me + QStringLiteral("1"));
    // INBOX exists on the server but is not part of this list, which holds the user's own folders.
    QCOMPARE(sortedEntries(j.result), QStringLiteral("Old|Old;Projects/Alpha|Projects/Alpha;Projects|Projects"));
    // Compared unsorted: the stored string and the reported one have to be the same, order
    // included.
    QCOMPARE(operateDB().getVariantFromLocalDB(me, settingTableName, QStringLiteral("archivefolder")).toString(), j.result);
    QVERIFY(!row(me, QStringLiteral("Gone-uid-1")).exists);

    // Rename: the server folder and the local rows with their ids follow.
    QVERIFY(bed::saveMail(m_user, bed::mail(QStringLiteral("s@tavix.test"), me, QStringLiteral("alpha"), "x"),
                          QStringLiteral("Projects/Alpha")));
    // The receive has to come before the rename, so that there is a local row whose id can change.
    QVERIFY(receive());
    QVERIFY(row(me, QStringLiteral("Projects/Alpha-uid-1")).exists);
    s.folderArgument = QStringLiteral("Projects/Alpha");
    s.renameTo = QStringLiteral("Projects/Beta");
    j = run(ThreadPublic::ModeRenameFolder, s);
    QCOMPARE(j.first, me + QStringLiteral("12Projects/Alpha Projects/Beta"));
    QCOMPARE(sortedEntries(j.result), QStringLiteral("Old|Old;Projects/Beta|Projects/Beta;Projects|Projects"));
    QVERIFY(Bed::mailboxes(me).contains(QStringLiteral("Projects/Beta")));
    QVERIFY(!Bed::mailboxes(me).contains(QStringLiteral("Projects/Alpha")));
    // A rename keeps the mail's UID, so only the folder part of the id changes:
    // Projects/Alpha-uid-1 becomes Projects/Beta-uid-1.
    QCOMPARE(idsOfBox(me, QStringLiteral("Projects/Beta")), QStringList{"Projects/Beta-uid-1"});
    // The next receive finds the renamed folder's mail known.
    Recorder rec;
    {
        // receive() is not used here because the recorder has to be connected to the receiver
        // before it runs.
        ThreadIMAP receiver;
        connect(&receiver, &ThreadIMAP::signalUpdateMailList, &rec, &Recorder::onStored);
        receiver.initLoginInfo(me, m_user.password, bed::host(), m_port);
        QVERIFY(runToEnd(receiver));
    }
    // Had the rows kept their old ids, the receiver would have taken the mail for a new one and
    // announced it here.
    QVERIFY(rec.stored.isEmpty());
    QCOMPARE(idsOfBox(me, QStringLiteral("Projects/Beta")), QStringList{"Projects/Beta-uid-1"});

    s.folderArgument = QStringLiteral("Old");
    j = run(ThreadPublic::ModeDeleteFolder, s);
    QVERIFY2(!j.result.startsWith(QLatin1String("error")), qPrintable(j.result));
    QVERIFY(!Bed::mailboxes(me).contains(QStringLiteral("Old")));
    // Names that cannot travel are refused before anything is sent.
    s.folderArgument = QStringLiteral("bad\r\nname");
    // A line break inside the name would end the IMAP command line in the middle.
    QVERIFY(run(ThreadPublic::ModeCreateFolder, s).result.startsWith(QLatin1String("error")));
}

void tst_imapJobsBed::folderNamesWithSpacesAndStandardWords()
{
    m_user = bed::addUser(QStringLiteral("imapspace"));
    m_port = bed::port("imap");
    const QString me = m_user.address;
    createAccount(me, bed::host(), m_port, false);

    // A name with a space travels as one name.
    Setup s;
    s.folderArgument = QStringLiteral("New folder");
    Job j = run(ThreadPublic::ModeCreateFolder, s);
    // done is checked as well, since a job that never reported has an empty result that would pass
    // the second half.
    QVERIFY2(j.done && !j.result.startsWith(QLatin1String("error")), qPrintable(j.result));
    QVERIFY(Bed::mailboxes(me).contains(QStringLiteral("New folder")));
    // Names that hold a standard folder's word are the user's folders.
    for (const char* name : {"Presentations", "Sent items 2024"})
        QVERIFY(!Bed::doveadm({"mailbox", "create", "-u", me, QString::fromLatin1(name)}).isNull());

    QVERIFY(bed::saveMail(m_user, bed::mail(QStringLiteral("s@tavix.test"), me, QStringLiteral("spaced"), "x"),
                          QStringLiteral("New folder")));
    // The receiver visits the folders of the stored list.
    j = run(ThreadPublic::ModeFolderList, Setup());
    // "Presentations" has "sent" in its middle and "Sent items 2024" begins with it. Both must be
    // listed like any other folder, so a standard folder cannot be recognised by part of its name.
    QCOMPARE(sortedEntries(j.result),
             QStringLiteral("New folder|New folder;Presentations|Presentations;Sent items 2024|Sent items 2024"));
    QVERIFY(receive());
    const QString oldId = QStringLiteral("New folder-uid-1");
    QVERIFY(row(me, oldId).exists);
    // The receive keeps a stored copy under the id; make sure there is one.
    const QString oldCopy = MimeParse::storedCopyPath(me, oldId);
    if (!QFile::exists(oldCopy)) {
        QDir().mkpath(QFileInfo(oldCopy).absolutePath());
        // The file object ends with this block, which closes and flushes it before the rename job
        // has to move the file.
        QFile f(oldCopy);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("raw\n");
    }

    // Rename between two spaced names: the server, the rows, their ids and
    // their stored copies follow.
    s.folderArgument = QStringLiteral("New folder");
    s.renameTo = QStringLiteral("Old papers");
    j = run(ThreadPublic::ModeRenameFolder, s);
    QVERIFY2(j.done && !j.result.startsWith(QLatin1String("error")), qPrintable(j.result));
    const QStringList boxes = Bed::mailboxes(me);
    QVERIFY(boxes.contains(QStringLiteral("Old papers")));
    QVERIFY(!boxes.contains(QStringLiteral("New folder")));
    QCOMPARE(sortedEntries(j.result),
             QStringLiteral("Old papers|Old papers;Presentations|Presentations;Sent items 2024|Sent items 2024"));
    QCOMPARE(idsOfBox(me, QStringLiteral("Old papers")), QStringList{"Old papers-uid-1"});
    QVERIFY(!row(me, oldId).exists);
    // The copy must have moved, not been duplicated: nothing is left under the old id, and the
    // file exists under the new one.
    QVERIFY(!QFile::exists(oldCopy));
    QVERIFY(QFile::exists(MimeParse::storedCopyPath(me, QStringLiteral("Old papers-uid-1"))));
    QCOMPARE(operateDB().getVariantFromLocalDB(me, settingTableName, QStringLiteral("archivefolder")).toString(), j.result);

    // A folder deleted on the server: the next folder list drops its rows,
    // and the rows of the folders that stay are kept.
    insertRow(me, QStringLiteral("Presentations-uid-7"), QStringLiteral("Presentations"), QStringLiteral("slides"));
    QVERIFY(!Bed::doveadm({"mailbox", "delete", "-u", me, "Old papers"}).isNull());
    j = run(ThreadPublic::ModeFolderList, Setup());
    QCOMPARE(sortedEntries(j.result), QStringLiteral("Presentations|Presentations;Sent items 2024|Sent items 2024"));
    QVERIFY(idsOfBox(me, QStringLiteral("Old papers")).isEmpty());
    QVERIFY(row(me, QStringLiteral("Presentations-uid-7")).exists);

    // A rename without a new name is refused before anything is sent.
    s.folderArgument = QStringLiteral("Presentations");
    // Still holds "Old papers" from the rename above, so it has to be emptied for this case.
    s.renameTo.clear();
    QVERIFY(run(ThreadPublic::ModeRenameFolder, s).result.startsWith(QLatin1String("error")));
    QVERIFY(Bed::mailboxes(me).contains(QStringLiteral("Presentations")));
}

void tst_imapJobsBed::draftUploadAndRekey()
{
    m_user = bed::addUser(QStringLiteral("imapdraft"));
    m_port = bed::port("imap");
    const QString me = m_user.address;
    createAccount(me, bed::host(), m_port, false);
    // One mail already in Drafts, so the new one is not UID 1.
    QVERIFY(bed::saveMail(m_user, bed::mail(me, QStringLiteral("x@tavix.test"), QStringLiteral("older"), "o"),
                          QStringLiteral("Drafts")));

    const QString localId = QStringLiteral("draft-1704103200");
    // Opening a file for writing does not create missing directories.
    QDir().mkpath(appDataPath + QStringLiteral("/tmp"));
    QFile f(ThreadPublic::messageFilePath(localId));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // LF line ends and a Bcc as a compose window may leave them.
    f.write("From: " + me.toUtf8() + "\nTo: x@tavix.test\nBcc: hidden@tavix.test\nSubject: my draft\n"
            "Date: Mon, 1 Jan 2024 10:00:00 +0000\nMIME-Version: 1.0\nContent-Type: text/plain\n\nunfinished\n");
    // Closed before the job starts, so that the whole draft is on disk when it is read.
    f.close();
    insertRow(me, localId, QStringLiteral("Drafts"), QStringLiteral("my draft"));

    Setup s;
    s.sendingId = localId;
    Job j = run(ThreadPublic::ModeDraftUpload, s);
    QVERIFY(j.done);
    // A draft upload reports the local id itself instead of a key built from the address, and
    // answers "true" or "false" instead of an error text.
    QCOMPARE(j.first, localId);
    QCOMPARE(j.result, QStringLiteral("true"));
    QCOMPARE(Bed::uids(me, QStringLiteral("Drafts")), (QStringList{"1", "2"}));
    const QString text = Bed::doveadm({"fetch", "-u", me, "text", "mailbox", "Drafts", "uid", "2"});
    QVERIFY(text.contains(QStringLiteral("Subject: my draft")));
    QVERIFY(!text.contains(QStringLiteral("hidden@tavix.test")));
    // The row is re-keyed, not added: the local id is gone and the same draft now stands under the
    // folder and UID the server gave it, Drafts-uid-2.
    QVERIFY(!row(me, localId).exists);
    QCOMPARE(row(me, QStringLiteral("Drafts-uid-2")).subject, QStringLiteral("my draft"));

    // The receiver knows the re-keyed draft: no second row for it.
    QVERIFY(receive());
    QCOMPARE(idsOfBox(me, QStringLiteral("Drafts")), (QStringList{"Drafts-uid-1", "Drafts-uid-2"}));

    // A failed upload keeps the local id.
    const QString other = QStringLiteral("draft-1704103300");
    QFile g(ThreadPublic::messageFilePath(other));
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.write("From: a@tavix.test\r\nSubject: x\r\n\r\nx\r\n");
    g.close();
    insertRow(me, other, QStringLiteral("Drafts"), QStringLiteral("x"));
    s.sendingId = other;
    s.password = QStringLiteral("wrong");
    j = run(ThreadPublic::ModeDraftUpload, s);
    QCOMPARE(j.result, QStringLiteral("false"));
    QVERIFY(row(me, other).exists);
    // A missing file fails at once.
    s.sendingId = QStringLiteral("no-such-draft");
    // The correct password is back, so the failure comes from the missing file and not from the
    // login.
    s.password.clear();
    QCOMPARE(run(ThreadPublic::ModeDraftUpload, s).result, QStringLiteral("false"));
}

void tst_imapJobsBed::fetchCompletesHeaderOnlyRow()
{
    m_user = bed::addUser(QStringLiteral("imapfetch"));
    m_port = bed::port("imaps");
    const QString me = m_user.address;
    // The body holds lines that look like the end of an IMAP reply.
    const QByteArray body = "first line\r\nA0003 OK Fetch completed.\r\nA0004 OK Fetch completed.\r\n)\r\nlast line\r\n";
    QVERIFY(bed::saveMail(m_user, bed::mail(QStringLiteral("s@tavix.test"), me, QStringLiteral("whole"), body)));
    createAccount(me, bed::host(), m_port, true);
    QVERIFY(receive());
    // The receive stored headers only, which is the state the fetch job is meant to complete.
    QVERIFY(!row(me, QStringLiteral("INBOX-uid-1")).complete);

    Setup s;
    // Fetch mode takes its mail id from the object name; the id list stays empty.
    s.objectName = QStringLiteral("INBOX-uid-1");
    const Job j = run(ThreadPublic::ModeFetchMessage, s);
    QVERIFY(j.done);
    QCOMPARE(j.result, QStringLiteral("success"));
    const Row r = row(me, QStringLiteral("INBOX-uid-1"));
    QVERIFY(r.complete);
    // Finding the second false ending and the last line shows that the body was not cut at a line
    // that merely looks like a tagged reply or a closing bracket. Its length has to come from the
    // byte count the server announces.
    QVERIFY2(r.textplain.contains(QStringLiteral("A0004 OK Fetch completed.")) && r.textplain.contains(QStringLiteral("last line")),
             qPrintable(r.textplain));
    QFile copy(MimeParse::storedCopyPath(me, QStringLiteral("INBOX-uid-1")));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    // The mail was built with CRLF, but the stored copy is expected with plain LF and an empty
    // line at its end.
    QVERIFY(copy.readAll().endsWith("A0004 OK Fetch completed.\n)\nlast line\n\n"));
    // BODY.PEEK: the server's \Seen is left alone.
    QCOMPARE(Bed::uidsAndFlags(me, QStringLiteral("INBOX")), QStringList{"1"});

    // Two ways to fail: a well-formed id whose UID the mailbox does not have, and an id without
    // the "-uid-" mark.
    s.objectName = QStringLiteral("INBOX-uid-77");
    QCOMPARE(run(ThreadPublic::ModeFetchMessage, s).result, QStringLiteral("error"));
    s.objectName = QStringLiteral("not-an-imap-id");
    QCOMPARE(run(ThreadPublic::ModeFetchMessage, s).result, QStringLiteral("error"));
}

void tst_imapJobsBed::pop3Delete()
{
    m_user = bed::addUser(QStringLiteral("popdel"));
    const QString me = m_user.address;
    for (int i = 1; i <= 3; ++i)
        QVERIFY(bed::saveMail(m_user, bed::mail(QStringLiteral("s@tavix.test"), me, QStringLiteral("p%1").arg(i), "x")));
    const QStringList uidl = Bed::popUidls(me);
    QCOMPARE(uidl.size(), 3);
    createAccount(me, bed::host(), bed::port("pop3"), false);

    Setup s;
    // Covers both forms of id and one that matches nothing: the third mail by its bare UIDL, the
    // first with the INBOX prefix, and "gone". The first and third mails are deleted, mail 2
    // stays, and the unknown id does not turn the job into a failure.
    s.ids = QStringList{uidl.at(2).trimmed(), QStringLiteral("INBOX-uid-") + uidl.at(0).trimmed(), QStringLiteral("gone")};
    // This test leaves m_port alone, so the port has to be named here; an empty one would fall
    // back to whatever an earlier test had set.
    s.port = bed::port("pop3");
    Job j = run(ThreadPublic::ModePopDelete, s);
    QVERIFY(j.done);
    // The key repeats the ids just as they were given, prefix and unknown id included.
    QCOMPARE(j.first, me + QStringLiteral("13") + s.ids.join(QLatin1Char(',')));
    QCOMPARE(j.result, QStringLiteral("success"));
    QCOMPARE(Bed::uids(me, QStringLiteral("INBOX")), QStringList{"2"});

    // Over POP3S on its own port as the account says.
    setReceiveTls(me, true, bed::port("pop3s"));
    s.ids = QStringList{uidl.at(1).trimmed()};
    s.port = bed::port("pop3s");
    QCOMPARE(run(ThreadPublic::ModePopDelete, s).result, QStringLiteral("success"));
    QVERIFY(Bed::uids(me, QStringLiteral("INBOX")).isEmpty());

    // Refused and unreachable servers are reported.
    QVERIFY(bed::saveMail(m_user, bed::mail(QStringLiteral("s@tavix.test"), me, QStringLiteral("p4"), "x")));
    s.password = QStringLiteral("wrong");
    QVERIFY(run(ThreadPublic::ModePopDelete, s).result.startsWith(QLatin1String("error")));
    s.password.clear();
    s.port = bed::closedPort();
    QVERIFY(run(ThreadPublic::ModePopDelete, s).result.startsWith(QLatin1String("error")));
    QCOMPARE(Bed::uids(me, QStringLiteral("INBOX")).size(), 1);
}

// Runs the tests under a core application, which gives the threads' signals an event loop without
// needing a display. The moc file is included below because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(tst_imapJobsBed)
#include "tst_imapJobsBed.moc"
