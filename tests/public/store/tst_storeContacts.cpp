// The contact rows of one fetch: stored in one transaction, a refused row
// skipped while the others stay, the prune of rows the server no longer
// lists (its ids in chunks), values bound as they are; the known addresses
// and the whole-table delete. The contacts page's list in pinyin order, its
// edit of one row and its delete by data ids (in chunks, all or nothing).
#include "storeTestSupport.h"

using namespace storeTest;

namespace {
const QString kAccount = QStringLiteral("contacts@example.org");

contact_info contact(const QString& id, const QString& name = QString(), const QString& mail = QString(),
                     bool important = false)
{
    contact_info c;
    c.dataid = id;
    c.important = important;
    c.friendnickname = name.isNull() ? QStringLiteral("Name ") + id : name;
    c.friendmail = mail.isNull() ? id + QStringLiteral("@friends.example") : mail;
    c.usermail = kAccount;
    c.portrait = QString();
    c.friendnamepinyin = c.friendnickname.toLower();
    return c;
}
} // namespace

class TestStoreContacts : public QObject
{
    Q_OBJECT
    std::unique_ptr<LogCapture> m_log;
    QTemporaryDir m_dir;
    operateDB store;

    QStringList storedIds()
    {
        RawStore raw(kAccount);
        QStringList ids;
        for (const QVariantList& row : raw.rows("SELECT dataid FROM contactInfoTable ORDER BY dataid"))
            ids << row.at(0).toString();
        return ids;
    }
    void seed(const QStringList& ids)
    {
        RawStore raw(kAccount);
        QVERIFY(raw.db().transaction());
        for (const QString& id : ids)
            QVERIFY(raw.exec("INSERT INTO contactInfoTable (dataid,friendmail) VALUES (?,?)", {id, id + "@old.example"}));
        QVERIFY(raw.db().commit());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appDataPath = m_dir.path();
        QVERIFY(store.createAccountStore(kAccount, false));
    }
    void init()
    {
        RawStore raw(kAccount);
        QVERIFY(raw.exec("DROP TRIGGER IF EXISTS refuseBad"));
        QVERIFY(raw.exec("DELETE FROM contactInfoTable"));
        m_log = std::make_unique<LogCapture>();
    }
    void cleanup() { m_log.reset(); }

    // The seven columns as given; a row already there is replaced whole.
    void storedAsGiven()
    {
        seed({"7"});
        contact_info c = contact(QStringLiteral("7"), QStringLiteral("O'Brien'); DROP TABLE contactInfoTable;--"),
                                 QStringLiteral("ob@x.example"), true);
        c.portrait = QStringLiteral(":/Skin/officialAccounts/icbc.png");
        c.friendnamepinyin = QStringLiteral("obrien");
        QCOMPARE(store.insertContactInfoListToLocalDB(kAccount, {c}, false), QStringList{resultSuccess});
        RawStore raw(kAccount);
        const QList<QVariantList> rows = raw.rows(
            "SELECT dataid,important,friendnickname,friendmail,usermail,portrait,friendnamepinyin FROM contactInfoTable");
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0), (QVariantList{"7", 1, c.friendnickname, "ob@x.example", kAccount,
                                           ":/Skin/officialAccounts/icbc.png", "obrien"}));
        QCOMPARE(raw.value("SELECT typeof(important) FROM contactInfoTable").toString(), QStringLiteral("integer"));
    }

    // A row the store refuses is logged and skipped; the rows before and
    // after it are committed.
    void refusedRowSkipped()
    {
        RawStore raw(kAccount);
        QVERIFY(raw.exec("CREATE TRIGGER refuseBad BEFORE INSERT ON contactInfoTable WHEN NEW.dataid = 'bad' "
                         "BEGIN SELECT RAISE(ABORT, 'refused by the fixture'); END"));
        const QStringList words = store.insertContactInfoListToLocalDB(
            kAccount, {contact("a"), contact("bad"), contact("c")}, false);
        QCOMPARE(words, (QStringList{resultSuccess, "error", resultSuccess}));
        QCOMPARE(storedIds(), (QStringList{"a", "c"}));
        QVERIFY(m_log->any("td insert contact failed:"));
        QVERIFY(m_log->any(",user:" + kAccount));
        QVERIFY(m_log->any("refused by the fixture"));
    }

    // The prune removes exactly the rows no given contact names, also past
    // one chunk of ids, and nothing without prune; a refused row's id still
    // counts as listed.
    void prune_data()
    {
        QTest::addColumn<int>("localRows");
        QTest::addColumn<bool>("prune");
        QTest::addColumn<int>("left");
        QTest::newRow("a few") << 5 << true << 3;
        QTest::newRow("more than one chunk") << 1203 << true << 3;
        QTest::newRow("no prune") << 1203 << false << 1206;
    }
    void prune()
    {
        QFETCH(int, localRows);
        QFETCH(bool, prune);
        QFETCH(int, left);
        QStringList ids;
        for (int i = 0; i < localRows; ++i)
            ids << QStringLiteral("old%1").arg(i, 5, 10, QLatin1Char('0'));
        ids << "keep" << "bad";
        seed(ids);
        RawStore raw(kAccount);
        QVERIFY(raw.exec("CREATE TRIGGER refuseBad BEFORE INSERT ON contactInfoTable WHEN NEW.dataid = 'bad' "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        const QStringList words =
            store.insertContactInfoListToLocalDB(kAccount, {contact("keep"), contact("new"), contact("bad")}, prune);
        QCOMPARE(words, (QStringList{resultSuccess, resultSuccess, "error"}));
        const QStringList stored = storedIds();
        QCOMPARE(stored.size(), left);
        for (const char* id : {"keep", "new", "bad"})
            QVERIFY2(stored.contains(id), qPrintable(id));
        QCOMPARE(m_log->any("contacts gone from the server removed: " + QString::number(localRows)), prune);
    }

    // A prune the store refuses takes the inserts of its transaction with
    // it: "error" for each row, and the store keeps what it held.
    void pruneRefused()
    {
        seed({"held"});
        RawStore raw(kAccount);
        QVERIFY(raw.exec("CREATE TRIGGER refuseBad BEFORE DELETE ON contactInfoTable "
                         "BEGIN SELECT RAISE(ABORT, 'no deletes'); END"));
        const QStringList words = store.insertContactInfoListToLocalDB(kAccount, {contact("x"), contact("y")}, true);
        QCOMPARE(words, (QStringList{"error", "error"}));
        QCOMPARE(storedIds(), QStringList{"held"});
        QVERIFY(m_log->any("no deletes"));
    }

    void knownMailsAndDelete()
    {
        bool ok = false;
        QVERIFY(store.getLocalContactMails(kAccount, &ok).isEmpty());
        QVERIFY(ok);
        QCOMPARE(store.insertContactInfoListToLocalDB(kAccount, {contact("1", "A", "Ann@X.example"), contact("2")}, false)
                     .size(),
                 2);
        QStringList mails = store.getLocalContactMails(kAccount, &ok);
        mails.sort();
        QVERIFY(ok);
        QCOMPARE(mails, (QStringList{"2@friends.example", "Ann@X.example"}));

        QVERIFY(store.deleteContactFromLocalDB(kAccount));
        QVERIFY(storedIds().isEmpty());

        // No store behind the address: no list, and said so.
        QVERIFY(store.getLocalContactMails(QStringLiteral("nobody@example.org"), &ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(!QFile::exists(operateDB::storeFilePath(QStringLiteral("nobody@example.org"))));
    }

    // The page's list: four columns, ordered by the stored pinyin as text
    // (digits and signs before letters, an empty pinyin first).
    void pageListInPinyinOrder()
    {
        RawStore raw(kAccount);
        const struct { const char* id; const char* nick; const char* pinyin; } rows[] = {
            {"1", "Zoe", "zoe"}, {"2", "\xe5\xbc\xa0\xe4\xbc\x9f", "zhangwei"}, {"3", "", ""},
            {"4", "Anna", "anna"}, {"5", "3M", "3m"}, {"6", "x'); DROP TABLE contactInfoTable;--", "x');droptable"}};
        for (const auto& r : rows)
            QVERIFY(raw.exec("INSERT INTO contactInfoTable (dataid,friendnickname,friendmail,friendnamepinyin,usermail) "
                             "VALUES (?,?,?,?,?)",
                             {r.id, QString::fromUtf8(r.nick), QStringLiteral("m%1@x.example").arg(r.id), r.pinyin, kAccount}));
        bool ok = false;
        const QVector<contact_info> list = store.loadContactList(kAccount, &ok);
        QVERIFY(ok);
        QStringList order;
        for (const contact_info& c : list)
            order << c.dataid;
        QCOMPARE(order, (QStringList{"3", "5", "4", "6", "2", "1"}));
        QCOMPARE(list.at(4).friendnickname, QString::fromUtf8("\xe5\xbc\xa0\xe4\xbc\x9f"));
        QCOMPARE(list.at(4).friendmail, QStringLiteral("m2@x.example"));
        QCOMPARE(list.at(4).friendnamepinyin, QStringLiteral("zhangwei"));

        QVERIFY(store.loadContactList(QStringLiteral("nobody@example.org"), &ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(m_log->any("get contacts from local db"));
    }

    // One row changes, its neighbours keep theirs; values with quotes are
    // one value each.
    void pageEditOneRow()
    {
        seed({"1", "2"});
        const QString name = QStringLiteral("O'Brien\", friendmail='x");
        QVERIFY(store.updateContactRow(kAccount, "2", name, "ob@new.example", ":/Skin/officialAccounts/icbc.png", "obrien"));
        RawStore raw(kAccount);
        const QList<QVariantList> rows =
            raw.rows("SELECT dataid,friendnickname,friendmail,portrait,friendnamepinyin FROM contactInfoTable ORDER BY dataid");
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).at(2).toString(), QStringLiteral("1@old.example"));
        QCOMPARE(rows.at(1), (QVariantList{"2", name, "ob@new.example", ":/Skin/officialAccounts/icbc.png", "obrien"}));

        QVERIFY(raw.exec("CREATE TRIGGER refuseBad BEFORE UPDATE ON contactInfoTable "
                         "BEGIN SELECT RAISE(ABORT, 'no updates'); END"));
        QVERIFY(!store.updateContactRow(kAccount, "1", "A", "a@x.example", "", "a"));
        QVERIFY(m_log->any("contactInfoForm mod contact error:"));
        QVERIFY(m_log->any("no updates"));
    }

    // The delete by data ids, past one chunk; a refusal in a later chunk
    // leaves every row in place.
    void pageDeleteByIds_data()
    {
        QTest::addColumn<int>("deleted");
        QTest::addColumn<bool>("refuseLast");
        QTest::newRow("three") << 3 << false;
        QTest::newRow("more than one chunk") << 1201 << false;
        QTest::newRow("refused in the last chunk") << 1201 << true;
    }
    void pageDeleteByIds()
    {
        QFETCH(int, deleted);
        QFETCH(bool, refuseLast);
        QStringList ids;
        for (int i = 0; i < deleted; ++i)
            ids << QStringLiteral("d%1").arg(i, 5, 10, QLatin1Char('0'));
        seed(ids + QStringList{"kept"});
        if (refuseLast) {
            RawStore raw(kAccount);
            QVERIFY(raw.exec(QStringLiteral("CREATE TRIGGER refuseBad BEFORE DELETE ON contactInfoTable WHEN OLD.dataid = '%1' "
                                            "BEGIN SELECT RAISE(ABORT, 'not this one'); END")
                                 .arg(ids.last())));
        }
        QCOMPARE(store.deleteContactsByDataIds(kAccount, ids), !refuseLast);
        QCOMPARE(storedIds().size(), refuseLast ? deleted + 1 : 1);
        QVERIFY(storedIds().contains("kept"));
        QCOMPARE(m_log->any("contactForm delcontactfail:"), refuseLast);
    }
};

QTEST_GUILESS_MAIN(TestStoreContacts)
#include "tst_storeContacts.moc"
