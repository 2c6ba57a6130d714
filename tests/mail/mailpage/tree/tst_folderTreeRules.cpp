// The folder tree's rules without widgets: the stored archive-folder list
// parsed and rewritten whole, the checks of a folder name, and the box
// rules run on a real SQLite table with awkward blacklist entries.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include "mail/mailpage/folderTreeRules.h"

using namespace folderTree;

// QTest stores data columns in QVariant, so the enum needs a metatype before
// addColumn<NameProblem> compiles. The macro specialises a Qt template and has to stand at global
// scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(NameProblem)

namespace {

// Joins both halves of an entry with ">" so that one list comparison checks names, server names
// and order. The stored separator "|" is avoided on purpose of clarity: "a|b|c" shows as "a>b|c",
// which tells where the split fell.
QStringList names(const QList<ArchiveEntry>& entries)
{
    QStringList out;
    for (const ArchiveEntry& e : entries)
        out << e.name + QLatin1Char('>') + e.server;
    return out;
}

} // namespace

class TestFolderTreeRules : public QObject
{
    Q_OBJECT
    QSqlDatabase m_db;

    // Runs a rule as the WHERE clause and returns the matching ids sorted by mailid, so expected
    // lists are written in that order. An SQL failure comes back as a one-element list holding the
    // error text, which makes the comparison fail and print the reason.
    QStringList idsOf(const SqlRule& rule)
    {
        QSqlQuery q(m_db);
        if (!q.prepare(QStringLiteral("SELECT mailid FROM mailInfoTable WHERE ") + rule.where + " ORDER BY mailid"))
            return {QStringLiteral("prepare failed: ") + q.lastError().text()};
        // The placeholders are positional, so rule.values must have the order in which the
        // question marks stand in rule.where.
        for (const QVariant& v : rule.values)
            q.addBindValue(v);
        if (!q.exec())
            return {QStringLiteral("exec failed: ") + q.lastError().text()};
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rules"));
        // An SQLite memory database belongs to its connection and vanishes when that closes, so
        // the table is reachable through m_db alone.
        m_db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(m_db.open());
        QSqlQuery q(m_db);
        QVERIFY(q.exec("CREATE TABLE mailInfoTable (mailid TEXT, boxtype TEXT, sendercomplete TEXT, islock INT)"));
        // Columns are mailid, boxtype, sendercomplete and islock. The Inbox senders carry a quote,
        // a percent sign and an underscore; d1 repeats the sender of i2 in another box, to show
        // where the blacklist applies.
        const char* rows[][4] = {
            {"i1", "INBOX", "Ann <ann@ok.org>", "0"},
            {"i2", "INBOX", "spam <a@bad.org>", "1"},
            {"i3", "INBOX", "Bee <b@else.org>", "0"},
            {"i4", "INBOX", "O'Neil <oneil@ok.org>", "1"},
            {"i5", "INBOX", "100% <sale@ok.org>", "0"},
            {"i6", "INBOX", "under_score <u@ok.org>", "1"},
            {"i7", "INBOX", nullptr, "0"},
            {"d1", "Drafts", "spam <a@bad.org>", "0"},
            {"p1", "Old papers", "Ann <ann@ok.org>", "0"},
        };
        for (const auto& r : rows) {
            QSqlQuery ins(m_db);
            ins.prepare("INSERT INTO mailInfoTable VALUES (?,?,?,?)");
            ins.addBindValue(QString::fromLatin1(r[0]));
            ins.addBindValue(QString::fromLatin1(r[1]));
            // A null QVariant of string type binds SQL NULL, not an empty text. Comparisons with
            // NULL yield NULL, which WHERE treats as no match, so i7 shows whether a blacklist
            // rule wrongly drops mails without a sender.
            ins.addBindValue(r[2] ? QVariant(QString::fromLatin1(r[2])) : QVariant(QVariant::String));
            ins.addBindValue(QString::fromLatin1(r[3]).toInt());
            QVERIFY(ins.exec());
        }
    }

    void archiveListParsed_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("stray separators around two") << ";;Work|Work;;;Old papers|Old papers;"
                                                    << QStringList{"Work>Work", "Old papers>Old papers"};
        QTest::newRow("no bar: its own server name") << "Plain" << QStringList{"Plain>Plain"};
        QTest::newRow("server name below a parent") << "Alpha|Projects/Alpha"
                                                   << QStringList{"Alpha>Projects/Alpha"};
        QTest::newRow("only the first bar splits") << "a|b|c" << QStringList{"a>b|c"};
    }
    void archiveListParsed()
    {
        QFETCH(QString, stored);
        QTEST(names(parseArchiveList(stored)), "entries");
    }

    // Entries are matched whole: a rename or removal of "a" leaves "aa",
    // "a|x" and the neighbours alone, and the list comes back clean.
    void archiveListRewrittenWhole_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("renamed");
        QTest::addColumn<QString>("removed");
        QTest::newRow("prefix and suffix neighbours")
            << "aa|aa;a|a;ba|ba" << "aa|aa;b|b;ba|ba" << "aa|aa;ba|ba";
        // The first entry shares the display name "a" but has the server name "x", so both halves
        // must be equal before an entry is touched.
        QTest::newRow("same name, other server") << "a|x;a|a" << "a|x;b|b" << "a|x";
        QTest::newRow("stray separators dropped") << ";a|a;;aa|aa;" << "b|b;aa|aa" << "aa|aa";
        QTest::newRow("absent entry") << "aa|aa" << "aa|aa" << "aa|aa";
    }
    void archiveListRewrittenWhole()
    {
        QFETCH(QString, stored);
        QTEST(renameArchiveEntry(stored, {"a", "a"}, {"b", "b"}), "renamed");
        QTEST(removeArchiveEntry(stored, {"a", "a"}), "removed");
    }

    void appendKeepsEntries()
    {
        QCOMPARE(appendArchiveEntry(QString(), {"New folder", "New folder"}), QStringLiteral("New folder|New folder"));
        // Appending also normalises the old list: ";Work|Work;" loses its outer separators before
        // "B|B" is added.
        QCOMPARE(appendArchiveEntry(";Work|Work;", {"B", "B"}), QStringLiteral("Work|Work;B|B"));
    }

    void serverNames()
    {
        QCOMPARE(serverNameOf(QStringLiteral("New folder")), QStringLiteral("New folder"));
        // Server names use IMAP's modified UTF-7: a non-ASCII run becomes Base64 of its UTF-16
        // units between "&" and "-". A plain "&" therefore has to be written as "&-", as the next
        // check shows.
        QCOMPARE(serverNameOf(QString::fromUtf8("日本語")), QStringLiteral("&ZeVnLIqe-"));
        QCOMPARE(serverNameOf(QStringLiteral("a&b")), QStringLiteral("a&-b"));
    }

    void folderNameChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<NameProblem>("problem");
        QTest::newRow("ten characters") << "abcdefghij" << NameProblem::None;
        QTest::newRow("eleven characters") << "abcdefghijk" << NameProblem::TooLong;
        QTest::newRow("space inside") << "New folder" << NameProblem::None;
        QTest::newRow("full stop") << "a.b" << NameProblem::ForbiddenCharacter;
        // The text has nine characters, within the limit of ten, so the parentheses alone cause
        // the refusal.
        QTest::newRow("count in parentheses") << "Inbox (3)" << NameProblem::ForbiddenCharacter;
        QTest::newRow("slash") << "a/b" << NameProblem::ForbiddenCharacter;
        QTest::newRow("apostrophe") << "it's" << NameProblem::ForbiddenCharacter;
        QTest::newRow("empty") << "" << NameProblem::Empty;
        // A blank is allowed inside a name, but a name of nothing but blanks counts as empty, not
        // as forbidden.
        QTest::newRow("blanks only") << "   " << NameProblem::Empty;
        // Length is counted in QString units, not bytes: these ten characters take thirty bytes in
        // UTF-8 and still pass.
        QTest::newRow("chinese, ten units") << QString::fromUtf8("一二三四五六七八九十") << NameProblem::None;
    }
    void folderNameChecks()
    {
        QFETCH(QString, name);
        QTEST(checkFolderName(name), "problem");
    }

    void forbiddenSetInOrder()
    {
        QCOMPARE(forbiddenFolderCharacters.size(), 28);
        // The set contains ";" and "|", the separators of the stored archive list, so a name that
        // passes the check cannot break an entry apart.
        QCOMPARE(forbiddenFolderCharacters, QStringLiteral("~!#$%^&*()=+|\\[]{};':\",?/<>."));
    }

    void blacklistSplit()
    {
        QCOMPARE(blacklistEntries(QStringLiteral("a,,b")), (QStringList{"a", "b"}));
        // Entries are not trimmed: the blank after the comma stays part of " b" and has to occur
        // in the sender too.
        QCOMPARE(blacklistEntries(QStringLiteral("a, b")), (QStringList{"a", " b"}));
        QCOMPARE(blacklistEntries(QString()), QStringList());
    }

    // Values travel bound: a quote, "%" and "_" are matched literally and
    // never reach the statement text.
    void boxRulesOnTheStore_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("blacklist");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("inbox, no blacklist") << "INBOX" << "" << QStringList{"i1", "i2", "i3", "i4", "i5", "i6", "i7"};
        // "bad.org" removes i2 and "else.org" removes i3. An empty entry, if kept, would be
        // contained in any sender text, so it must be dropped before the rule is built.
        QTest::newRow("inbox, two entries with an empty one between")
            << "INBOX" << "bad.org,,else.org" << QStringList{"i1", "i4", "i5", "i6", "i7"};
        QTest::newRow("inbox, a quote") << "INBOX" << "O'Neil" << QStringList{"i1", "i2", "i3", "i5", "i6", "i7"};
        QTest::newRow("inbox, a percent sign is no wildcard")
            << "INBOX" << "%" << QStringList{"i1", "i2", "i3", "i4", "i6", "i7"};
        // As a LIKE pattern "n@o_" would match "n@ok" in the sender of i1. Taken literally it
        // matches no sender, so all seven Inbox rows stay.
        QTest::newRow("inbox, an underscore is no wildcard")
            << "INBOX" << "n@o_" << QStringList{"i1", "i2", "i3", "i4", "i5", "i6", "i7"};
        // The lock box has no rows of its own: it shows Inbox rows with islock set, here i2, i4
        // and i6, less the blacklisted i2.
        QTest::newRow("lock box, blacklisted") << "Encrypt" << "bad.org" << QStringList{"i4", "i6"};
        QTest::newRow("drafts not filtered") << "Drafts" << "bad.org" << QStringList{"d1"};
        QTest::newRow("folder with a space") << "Old papers" << "" << QStringList{"p1"};
        // Pasted into the statement this name would make the condition true for rows of other
        // boxes. Bound as a value it is just a box name that no row has.
        QTest::newRow("a box with a quote") << "x' OR '1'='1" << "" << QStringList{};
    }
    void boxRulesOnTheStore()
    {
        QFETCH(QString, box);
        QFETCH(QString, blacklist);
        const SqlRule rule = boxRule(box, blacklistEntries(blacklist));
        // Even fixed names such as INBOX may not appear in the statement text, so a rule that
        // writes a box name inline fails here although its rows are right.
        QVERIFY(!rule.where.contains(box));
        for (const QString& entry : blacklistEntries(blacklist))
            QVERIFY(!rule.where.contains(entry));
        QTEST(idsOf(rule), "ids");
    }
};

// No widgets are used, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestFolderTreeRules)
#include "tst_folderTreeRules.moc"
