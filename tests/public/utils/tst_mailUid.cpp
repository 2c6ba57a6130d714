// The "<box>-uid-<n>" id of a server mail: built and read in one place.
#include "public/mailUid.h"

#include <QtTest>

// Checks that the mailuid functions agree on how an id is built and read. make joins folder and
// UID with a marker, and folderOf, uidOf and uidNumberOf take the id apart at its last marker.
// belongsToFolder combines these rules: the folder must match as a whole and a valid UID must
// follow.
class TestMailUid : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<quint32>("number");
        QTest::newRow("inbox") << "INBOX-uid-12" << "INBOX" << "12" << 12u;
        QTest::newRow("nested folder with a dash") << "Archive/2024-uid-7" << "Archive/2024" << "7" << 7u;
        // The folder's own "-uid-" must not cut the id there.
        QTest::newRow("marker inside the folder name") << "a-uid-b-uid-5" << "a-uid-b" << "5" << 5u;
        // 4294967295 is the largest value a quint32 holds. One more keeps its text in uidOf, but
        // uidNumberOf gives 0, the result for every UID that is no valid number.
        QTest::newRow("largest UID") << "INBOX-uid-4294967295" << "INBOX" << "4294967295" << 4294967295u;
        QTest::newRow("UID past 32 bits") << "INBOX-uid-4294967296" << "INBOX" << "4294967296" << 0u;
        // Without a marker there is no folder, and the whole id is the UID. This one has only
        // digits and still gives 0, because the number is read only after a marker.
        QTest::newRow("POP3 UIDL is its own UID") << "1700000000" << "" << "1700000000" << 0u;
        QTest::newRow("local draft") << "draft-20240101" << "" << "draft-20240101" << 0u;
        QTest::newRow("nothing after the marker") << "INBOX-uid-" << "INBOX" << "" << 0u;
        QTest::newRow("not a number after the marker") << "INBOX-uid-12a" << "INBOX" << "12a" << 0u;
        // Only plain ASCII digits count, so a sign, a blank or a full-width digit gives 0 while
        // uidOf returns the text unchanged.
        QTest::newRow("signed number") << "INBOX-uid-+3" << "INBOX" << "+3" << 0u;
        QTest::newRow("blank around the number") << "INBOX-uid- 3" << "INBOX" << " 3" << 0u;
        QTest::newRow("full-width digit")
            << QString::fromUtf8("INBOX-uid-３") << "INBOX" << QString::fromUtf8("３") << 0u;
    }
    void parse()
    {
        QFETCH(QString, id);
        QFETCH(QString, folder);
        QFETCH(QString, uid);
        QFETCH(quint32, number);
        QCOMPARE(mailuid::folderOf(id), folder);
        // A null folder means that the id has no marker, which lets a caller tell a local id from
        // a server id.
        QCOMPARE(mailuid::folderOf(id).isNull(), folder.isEmpty() && !id.contains(mailuid::marker()));
        QCOMPARE(mailuid::uidOf(id), uid);
        QCOMPARE(mailuid::uidNumberOf(id), number);
    }

    void makeReadsBack_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<quint32>("uid");
        QTest::newRow("inbox") << "INBOX" << 1u;
        // Gives "x-uid-y-uid-99", which reads back correctly only if it is split at the last
        // marker.
        QTest::newRow("folder with the marker") << "x-uid-y" << 99u;
        QTest::newRow("non-ASCII folder") << QString::fromUtf8("收件箱/旧") << 4294967295u;
        QTest::newRow("empty folder") << "" << 3u;
    }
    void makeReadsBack()
    {
        QFETCH(QString, box);
        QFETCH(quint32, uid);
        const QString id = mailuid::make(box, uid);
        QCOMPARE(id, box + "-uid-" + QString::number(uid));
        // The number and the text form of the UID must build the same id.
        QCOMPARE(mailuid::make(box, QString::number(uid)), id);
        // Every id of a folder starts with prefixOf, so that prefix can be used to pick out ids by
        // their start.
        QCOMPARE(id.left(mailuid::prefixOf(box).size()), mailuid::prefixOf(box));
        QCOMPARE(mailuid::folderOf(id), box);
        QCOMPARE(mailuid::uidNumberOf(id), uid);
        QVERIFY(mailuid::belongsToFolder(id, box));
    }

    void belongsToFolder_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("belongs");
        QTest::newRow("same folder") << "INBOX-uid-3" << "INBOX" << true;
        // Upper and lower case do not matter in the folder name, so the spelling in the id may
        // differ from that of the box.
        QTest::newRow("folder case aside") << "inbox-uid-3" << "INBOX" << true;
        QTest::newRow("other folder") << "Sent-uid-3" << "INBOX" << false;
        // A folder whose name starts like another's must not take its mails.
        QTest::newRow("longer folder of the same start") << "INBOX2-uid-3" << "INBOX" << false;
        QTest::newRow("subfolder") << "INBOX/a-uid-3" << "INBOX" << false;
        QTest::newRow("child id under parent-named folder") << "INBOX-uid-3" << "INBOX/a" << false;
        // The right folder is not enough: without a valid number after the marker the id belongs
        // to no folder.
        QTest::newRow("no UID") << "INBOX-uid-" << "INBOX" << false;
        QTest::newRow("UID with letters") << "INBOX-uid-3x" << "INBOX" << false;
        // Split at the last marker, this is mail 4 of a folder named "INBOX-uid-3"; testing only
        // for the start "INBOX-uid-" would accept it.
        QTest::newRow("UID of a nested marker") << "INBOX-uid-3-uid-4" << "INBOX" << false;
        QTest::newRow("local draft in the folder") << "draft-1" << "Drafts" << false;
        QTest::newRow("non-ASCII digit") << QString::fromUtf8("INBOX-uid-٣") << "INBOX" << false;
    }
    void belongsToFolder()
    {
        QFETCH(QString, id);
        QFETCH(QString, box);
        QFETCH(bool, belongs);
        QCOMPARE(mailuid::belongsToFolder(id, box), belongs);
    }
};

QTEST_APPLESS_MAIN(TestMailUid)
#include "tst_mailUid.moc"
