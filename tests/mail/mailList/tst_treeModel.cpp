// The mail-list source model: groups and date texts, loading from the
// store, adding and removing under Qt's model contracts, flags.
#include <QAbstractItemModelTester>
#include <QLocale>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTranslator>

#include "mailListFixture.h"

using namespace mailList;
using namespace mailListTest;

namespace {
// The store is shared by every case in the run and its rows stay, so the exact groups expected
// from kAccount hold only while no other case adds mails to it. Cases that need stored mails of
// their own use kListAccount instead.
const QString kAccount = QStringLiteral("list@example.org");
const QString kListAccount = QStringLiteral("ids@example.org");

// A group row's display text carries its count, as in "Today (2)", so comparing this list checks
// the order, the names and the sizes of the groups at once.
QStringList groupNames(const TreeModel& model)
{
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r)
        names << model.index(r, 0).data().toString();
    return names;
}
} // namespace

// Each case that builds a model starts from a fresh one and pins its reference date, so groups and
// texts don't depend on the day of the run. Only the store under m_dir and the installed
// translator are shared between cases. Where a QAbstractItemModelTester is attached, it re-checks
// the model on its signals and reports a broken contract as a test failure, beside the explicit
// comparisons.
class TestTreeModel : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Qt Test runs this before all the cases and runs none of them if it fails. The data path is
    // set before the first operateDB is made, and English is installed because the cases compare
    // against English group names and AM/PM texts.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appDataPath = m_dir.path();
        QVERIFY(installEnglish());
        QVERIFY(operateDB().createAccountStore(kAccount, false));
        QVERIFY(operateDB().createAccountStore(kListAccount, false));
        // Run again by CTest under another system locale; make sure it took.
        const QString expected = qEnvironmentVariable("TAVIX_EXPECT_LOCALE");
        // With the variable unset the check is left out, so a plain run passes under whatever
        // locale the machine has.
        if (!expected.isEmpty())
            QCOMPARE(QLocale::system().name(), expected);
    }

    void groupAndDateText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("text");
        // Monday 6 January 2020. A Monday puts the day before into the previous calendar week,
        // which tells the yesterday rule from the last-week rule.
        const QDate mon = refDay();
        const QStringList locales{"C", "zh_CN", "de_DE"};
        for (const QString& loc : locales) {
            // Starts a row with the locale in both its name and its first column, so each line
            // below gives only the other four values. The expected values are the same for all
            // three locales: 18 rows each, 54 in all.
            auto row = [&](const char* name) -> QTestData& { return QTest::newRow(qPrintable(loc + ": " + name)) << loc; };
            // Exactly midnight is shown as a date even today, while one minute later, in the
            // "00:01" row, the text is the time 12:01 AM.
            row("today at 00:00") << "2020-01-06(Mon) 00:00:00" << mon << int(GroupToday) << "01-06 00:00";
            // A date after the reference day counts as today and gets the time-only text, so a
            // sender's clock running ahead opens no group of its own.
            row("tomorrow") << "2020-01-07(Tue) 09:15:00" << mon << int(GroupToday) << "09:15 AM";
            // Sunday the 5th lies in the week before Monday the 6th, yet yesterday wins over last
            // week; Saturday the 4th, one day further back, is last week.
            row("Sunday seen on Monday") << "2020-01-05(Sun) 18:00:00" << mon << int(GroupYesterday) << "01-05 18:00";
            row("Saturday seen on Monday") << "2020-01-04(Sat) 10:00:00" << mon << int(GroupLastWeek) << "01-04 10:00";
            row("Monday seen on Thursday") << "2020-01-06(Mon) 10:00:00" << QDate(2020, 1, 9) << int(GroupThisWeek)
                                           << "01-06 10:00";
            // Both days fall in the same Monday-to-Sunday week, but the year differs: the mail
            // goes to the oldest group and its text gains the year.
            row("30 Dec 2019 seen on 2 Jan 2020") << "2019-12-30(Mon) 10:20:30" << QDate(2020, 1, 2)
                                                  << int(GroupLongAgo) << "2019-12-30 10:20";
            // The bracketed weekday may be in any of these languages and of any of these lengths;
            // only the date and time around it decide the group and the text.
            row("weekday stored in Chinese") << QString::fromUtf8("2020-01-06(周一) 14:30:00") << mon << int(GroupToday)
                                             << "02:30 PM";
            row("two-letter weekday, other day") << "2020-01-02(Do) 08:05:00" << mon << int(GroupLastWeek)
                                                 << "01-02 08:05";
            // Text that doesn't parse is shown unchanged and its mail is listed under today, so it
            // is still visible.
            row("unparsable") << "not a date" << mon << int(GroupToday) << "not a date";
            row("00:01") << "2020-01-06(Mon) 00:01:00" << mon << int(GroupToday) << "12:01 AM";
            row("04:59") << "2020-01-06(Mon) 04:59:59" << mon << int(GroupToday) << "04:59 AM";
            row("05:00") << "2020-01-06(Mon) 05:00:00" << mon << int(GroupToday) << "05:00 AM";
            row("11:59") << "2020-01-06(Mon) 11:59:00" << mon << int(GroupToday) << "11:59 AM";
            // Noon is 12 PM and not 00 PM, as 00:01 is 12:01 AM; 15:00 becomes 03:00 with a
            // leading zero.
            row("12:00") << "2020-01-06(Mon) 12:00:00" << mon << int(GroupToday) << "12:00 PM";
            row("15:00") << "2020-01-06(Mon) 15:00:00" << mon << int(GroupToday) << "03:00 PM";
            row("19:59") << "2020-01-06(Mon) 19:59:00" << mon << int(GroupToday) << "07:59 PM";
            row("20:00") << "2020-01-06(Mon) 20:00:00" << mon << int(GroupToday) << "08:00 PM";
            row("23:59") << "2020-01-06(Mon) 23:59:59" << mon << int(GroupToday) << "11:59 PM";
        }
    }
    void groupAndDateText()
    {
        QFETCH(QString, locale);
        QFETCH(QString, stored);
        QFETCH(QDate, today);
        QFETCH(int, group);
        QFETCH(QString, text);
        const QLocale before;
        // The default locale is process-wide state. Changing it here shows that neither the
        // grouping nor the text follows it.
        QLocale::setDefault(QLocale(locale));
        // The group is worked out from the parsed date, the text from the stored string itself, so
        // the two static functions are checked apart before the model joins them.
        QCOMPARE(TreeItem::groupKeyForDate(operateDB::parseMailDate(stored).date(), today), group);
        QCOMPARE(TreeItem::dateText(stored, today), text);
        // The model shows the same through column 5 and the compact card.
        TreeModel model(emptyHeaders());
        model.setReferenceDate(today);
        model.addMail(mail("m", stored));
        const QModelIndex g = model.index(0, 0);
        // A single mail makes a single group, hence row 0 and the count 1.
        QCOMPARE(g.data().toString(), QStringLiteral("%1 (1)").arg(TreeModel::groupName(group)));
        QCOMPARE(model.index(0, ColDate, g).data().toString(), text);
        QCOMPARE(model.index(0, ColCompact, g).data().toMap().value("Date").toString(), text);
        QLocale::setDefault(before);
    }

    // Chinese names the part of the day before a 24-hour clock; English
    // writes a 12-hour clock with AM or PM.
    void dateTextInChinese_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("morning") << "2020-01-06(Mon) 05:36:00" << QString::fromUtf8("上午 05:36");
        QTest::newRow("afternoon") << "2020-01-06(Mon) 15:20:00" << QString::fromUtf8("下午 15:20");
        // The midnight rule comes before the naming of the part of the day, so no Chinese word
        // appears here.
        QTest::newRow("midnight stays a date") << "2020-01-06(Mon) 00:00:00" << "01-06 00:00";
    }
    void dateTextInChinese()
    {
        QFETCH(QString, stored);
        QFETCH(QString, text);
        QTranslator chinese;
        QVERIFY(chinese.load(QStringLiteral(TAVIX_BIN_DIR "/language/lang_CH.qm")));
        // Qt asks the translator installed last before the earlier ones, so Chinese overrides the
        // English installed for the whole run.
        QCoreApplication::installTranslator(&chinese);
        const QString shown = TreeItem::dateText(stored, refDay());
        // Removed before the comparison, because a failing QCOMPARE returns from the function at
        // once and would leave Chinese active for the cases after it.
        QCoreApplication::removeTranslator(&chinese);
        QCOMPARE(shown, text);
    }

    // Rows written under different languages on one day sort on their time.
    void sortKeyIgnoresWeekdayLanguage()
    {
        TreeModel model(emptyHeaders());
        model.setReferenceDate(refDay());
        model.addMail(mail("zh", QString::fromUtf8("2020-01-06(周一) 09:00:00")));
        model.addMail(mail("en", "2020-01-06(Mon) 10:00:00"));
        model.addMail(mail("de", "2020-01-06(Mo) 08:00:00"));
        const QModelIndex g = model.index(0, 0);
        // Rows keep the order they were added in: zh is row 0 at 09:00, en row 1 at 10:00, de row
        // 2 at 08:00. The keys must therefore order them 2, 0, 1, although the strings differ in
        // their weekday text before the time.
        auto key = [&](int r) { return model.index(r, ColStoredDate, g).data(SortKeyRole).toLongLong(); };
        QVERIFY(key(1) > key(0));
        QVERIFY(key(0) > key(2));
        // Only the sort role is normalised; the display text stays as it was stored, weekday
        // included.
        QCOMPARE(model.index(0, ColStoredDate, g).data().toString(), QString::fromUtf8("2020-01-06(周一) 09:00:00"));
    }

    // Five mails go into the store and three come back: b is dropped by the sender pattern and
    // sent by its box. Of the three, c has both things a lock needs, while d has the attachment
    // name alone.
    void loadFromStoreWithBoundValues()
    {
        operateDB store;
        mail_message a = mail("a", "2020-01-06(Mon) 09:00:00");
        mail_message b = mail("b", "2019-05-01(Wed) 09:00:00", "Spam<spam@bad.org>");
        mail_message c = mail("c", "2020-01-05(Sun) 09:00:00");
        mail_message d = mail("d", "2020-01-06(Mon) 11:00:00");
        c.bMailIsEncrypt = true;
        c.qstrMailEncryptedAttachName = "enc-c";
        d.qstrMailEncryptedAttachName = "enc-d";   // a name without the encrypted body
        mail_message sent = mail("s", "2020-01-06(Mon) 09:00:00");
        sent.qstrMailBoxType = mailboxSent;
        for (const mail_message& m : {a, b, c, d, sent})
            QVERIFY(store.insertMailIntoLocalDB(m, kAccount, "f:"));

        TreeModel model(emptyHeaders());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setReferenceDate(refDay());
        // The blacklisted sender's pattern travels as a value. The whole box
        // goes in with one reset, not a signal per row.
        QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsAboutToBeInserted);
        // The bound values are given in the order of the placeholders, the box first and the
        // sender pattern second.
        model.loadMails(kAccount, operateDB::currentThreadSuffix(), listSql(), {"INBOX", "%@bad.org%"});
        QCOMPARE(resets.count(), 1);
        QCOMPARE(inserted.count(), 0);
        // a and d are from the 6th, c from the 5th. Had b from May 2019 come through, a third
        // group, "Earlier (1)", would show.
        QCOMPARE(groupNames(model), (QStringList{"Today (2)", "Yesterday (1)"}));
        QCOMPARE(idsOfGroup(&model, model.index(0, 0)), (QStringList{"a", "d"}));
        const QModelIndex yesterday = model.index(1, 0);
        // c is the only mail of yesterday's group. The next check takes row 1 of today's group,
        // which is d.
        QVERIFY(model.index(0, 0, yesterday).data(LockableRole).toBool());
        QVERIFY(!model.index(1, 0, model.index(0, 0)).data(LockableRole).toBool());
        // The keys list only the groups that are present, so a group without mails has no entry.
        QCOMPARE(model.groupKeys().keys(), (QList<int>{GroupToday, GroupYesterday}));

        // A box of its own: no rows, no group.
        model.loadMails(kAccount, operateDB::currentThreadSuffix(), listSql(), {"Drafts", "%@bad.org%"});
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.groupKeys().isEmpty());
    }

    // The old tree still answers when the reset begins, and nothing is
    // reset when one mail arrives.
    void resetAndInsertContracts()
    {
        TreeModel model(emptyHeaders());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setReferenceDate(refDay());
        model.addMail(mail("old", "2020-01-06(Mon) 09:00:00"));
        QString seenAtReset;
        // The lambda runs inside the reset's opening signal and reads through the model. It finds
        // "old" only if the signal goes out before any item is dropped; a view or proxy may read
        // at that moment in the same way.
        connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [&] {
            seenAtReset = model.index(0, ColMailId, model.index(0, 0)).data().toString();
        });
        QSqlQuery query(operateDB().getDatabase(kAccount));
        // A condition that is false for every row still gives a valid, executed query with the
        // expected columns, so the load takes its normal path and ends empty.
        QVERIFY(query.exec(QStringLiteral("SELECT %1 FROM %2 WHERE 0").arg(listQueryColumns(), mailTableName)));
        model.loadFromQuery(query);
        QCOMPARE(seenAtReset, QStringLiteral("old"));
        QCOMPARE(model.rowCount(), 0);

        // The spies are made after the reset above, so they count only what the single additions
        // cause.
        QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        model.addMail(mail("t1", "2020-01-06(Mon) 09:00:00"));
        model.addMail(mail("l1", "2019-01-01(Tue) 09:00:00"));
        model.addMail(mail("t2", "2020-01-06(Mon) 10:00:00"));
        // A new group in the middle: the later group moves down a row.
        QPersistentModelIndex longAgo = model.index(1, 0);
        // What comes back is the group's index, not the mail's: y1 is row 0 within its group,
        // while the row checked is 1.
        const QModelIndex y = model.addMail(mail("y1", "2020-01-05(Sun) 10:00:00"));
        QCOMPARE(y.row(), 1);
        QCOMPARE(longAgo.row(), 2);
        QCOMPARE(resets.count(), 0);
        // t1, l1 and y1 each open a group and give one signal each, since a new group arrives with
        // its mail inside; t2 joins a group that exists and gives the fourth.
        QCOMPARE(inserts.count(), 4);   // three new groups (each with its mail), one mail
        QCOMPARE(groupNames(model), (QStringList{"Today (2)", "Yesterday (1)", "Earlier (1)"}));
        for (int g = 0; g < model.rowCount(); ++g) {
            const QModelIndex group = model.index(g, 0);
            for (int r = 0; r < model.rowCount(group); ++r) {
                // The parent of a cell in any column must be the group's index in column 0, so
                // column 5 is asked here. The item's own row is checked too, as it has to agree
                // with its place among its siblings.
                QCOMPARE(model.parent(model.index(r, 5, group)), group);
                QCOMPARE(model.itemFromIndex(model.index(r, 0, group))->row(), r);
            }
        }
    }

    // A slice of arrived mails: one insertion per group touched (a new group
    // goes in with its mails), one count change per group that was there,
    // the mails at the end of their groups in the order they came.
    void addMailsOneInsertionPerGroup()
    {
        TreeModel model(emptyHeaders());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setReferenceDate(refDay());
        model.addMail(mail("t0", "2020-01-06(Mon) 08:00:00"));
        model.addMail(mail("l0", "2019-01-01(Tue) 09:00:00"));
        // Attached after t0 and l0 are in, so the setup's own signals are not counted.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
        // The six mails are mixed on purpose: the three groups alternate, and the yesterday group
        // doesn't exist yet. The model has to sort them by group first to manage with three
        // insertions.
        const QList<QModelIndex> groups = model.addMails(
            {mail("t1", "2020-01-06(Mon) 09:00:00"), mail("l1", "2019-02-01(Fri) 09:00:00"),
             mail("y1", "2020-01-05(Sun) 09:00:00"), mail("t2", "2020-01-06(Mon) 10:00:00"),
             mail("y2", "2020-01-05(Sun) 07:00:00"), mail("l2", "2018-05-01(Tue) 09:00:00")});
        QCOMPARE(resets.count(), 0);
        QCOMPARE(groupNames(model), (QStringList{"Today (3)", "Yesterday (2)", "Earlier (3)"}));
        QCOMPARE(idsOfGroup(&model, model.index(0, 0)), (QStringList{"t0", "t1", "t2"}));
        QCOMPARE(idsOfGroup(&model, model.index(1, 0)), (QStringList{"y1", "y2"}));
        QCOMPARE(idsOfGroup(&model, model.index(2, 0)), (QStringList{"l0", "l1", "l2"}));
        // (parent row, first, last); -1 for the root.
        QList<QList<int>> insertions;
        for (const QList<QVariant>& signal : qAsConst(inserted)) {
            const QModelIndex parent = signal.at(0).toModelIndex();
            insertions << QList<int>{parent.isValid() ? parent.row() : -1, signal.at(1).toInt(), signal.at(2).toInt()};
        }
        // Under today, t1 and t2 take rows 1 to 2 behind t0; the yesterday group goes in at root
        // row 1; l1 and l2 take rows 1 to 2 behind l0. The last parent is already row 2, so the
        // new group went in before it.
        QCOMPARE(insertions, (QList<QList<int>>{{0, 1, 2}, {-1, 1, 1}, {2, 1, 2}}));
        int countChanges = 0;
        for (const QList<QVariant>& signal : qAsConst(changed))
            countChanges += !signal.at(0).toModelIndex().parent().isValid();
        QCOMPARE(countChanges, 2);
        // The groups touched, where they are now.
        QCOMPARE(groups.size(), 3);
        // The indexes returned must hold after the whole call: Earlier was at row 1 when it began
        // and is at row 2 now.
        for (int g = 0; g < 3; ++g)
            QCOMPARE(groups.at(g), model.index(g, 0));
        for (int g = 0; g < model.rowCount(); ++g)
            for (int r = 0; r < model.rowCount(model.index(g, 0)); ++r) {
                const QModelIndex row = model.index(r, ColSubject, model.index(g, 0));
                QCOMPARE(model.parent(row), model.index(g, 0));
                // Mail rows promise that they never have children, which lets a view skip asking;
                // a group row must not carry the flag, or its mails could be taken for absent.
                QVERIFY(model.flags(row) & Qt::ItemNeverHasChildren);
            }
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemNeverHasChildren));
        QVERIFY(model.addMails({}).isEmpty());
    }

    // With a walk budget, mails go in from the front while the places they
    // land at, each costing the filter a walk over its group, stay within
    // it; mails at a group's ends share one place, a new group costs none.
    void addMailsWithinWalk_data()
    {
        QTest::addColumn<QStringList>("dates");   // of the mails offered, in order
        QTest::addColumn<qint64>("maxWalk");
        QTest::addColumn<int>("taken");
        // The long-ago group holds four mails: 2019-01-10 to 2019-01-13.
        const QString newer = "2019-05-01(Wed) 09:00:00", newer2 = "2019-06-01(Sat) 09:00:00";
        const QString older = "2018-05-01(Tue) 09:00:00";
        const QString between = "2019-01-11(Fri) 12:00:00", between2 = "2019-01-12(Sat) 12:00:00";
        const QString today = "2020-01-06(Mon) 09:00:00";
        QTest::newRow("no budget: all") << QStringList{between, between2, newer, older} << qint64(-1) << 4;
        // The group holds four mails, so one place costs 4. Both newer mails share the place at
        // the end; the third would open a second place and bring the sum to 8, over the budget of
        // 4.
        QTest::newRow("one end, one walk") << QStringList{newer, newer2, between} << qint64(4) << 2;
        // The two ends are two places, 4 + 4 = 8, which just fits; the place in between would make
        // 12.
        QTest::newRow("both ends") << QStringList{newer, older, between} << qint64(8) << 2;
        QTest::newRow("same date, same place") << QStringList{between, between, between2} << qint64(4) << 2;
        // Two different dates inside the group never share a place, so they use up the 8. The last
        // mail is left out though it would go to an end, because taking stops at the first mail
        // that doesn't fit.
        QTest::newRow("each date its place") << QStringList{between, between2, newer} << qint64(8) << 2;
        // Both mails of today go into a new group for 0, the first one in between costs 4, and the
        // second would make 8: three are taken.
        QTest::newRow("a new group costs nothing") << QStringList{today, today, between, between2} << qint64(4) << 3;
        // Even a budget of 0 takes one mail, so a caller that offers the rest again always gets
        // further.
        QTest::newRow("the first goes in whatever it costs") << QStringList{between, newer} << qint64(0) << 1;
    }
    void addMailsWithinWalk()
    {
        QFETCH(QStringList, dates);
        QFETCH(qint64, maxWalk);
        QFETCH(int, taken);
        TreeModel model(emptyHeaders());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setReferenceDate(refDay());
        // The bracketed weekday is the same for all four dates although they differ; only the date
        // counts for the group and the order.
        for (int d = 10; d <= 13; ++d)
            model.addMail(mail(QStringLiteral("old%1").arg(d), QStringLiteral("2019-01-%1(Thu) 09:00:00").arg(d)));
        QList<mail_message> offered;
        for (int i = 0; i < dates.size(); ++i)
            offered << mail(QStringLiteral("new%1").arg(i), dates.at(i));
        // Starts at a value no row expects, so a count that was never written back can't pass for
        // a result.
        int went = -1;
        model.addMails(offered, maxWalk, &went);
        QCOMPARE(went, taken);
        // The mails taken are the front of the list with no gaps, so an index below the count must
        // be listed and the others must not.
        for (int i = 0; i < dates.size(); ++i)
            QCOMPARE(model.containsMailId(QStringLiteral("new%1").arg(i)), i < taken);
    }

    // Whether an id is listed follows additions, removals and loads.
    void listedMailIds()
    {
        TreeModel model(emptyHeaders());
        model.setReferenceDate(refDay());
        model.addMail(mail("x", "2020-01-06(Mon) 08:00:00"));
        model.addMail(mail("old", "2019-01-06(Sun) 08:00:00"));
        QVERIFY(model.containsMailId("x"));
        QVERIFY(!model.containsMailId("y"));
        model.addMails({mail("y", "2020-01-06(Mon) 09:00:00"), mail("z", "2018-01-06(Sat) 09:00:00")});
        QVERIFY(model.containsMailId("y"));
        QVERIFY(model.containsMailId("z"));
        // x was added first and so is row 0 of today's group; y stays behind in the same group,
        // which shows that a removal forgets only its own id.
        QCOMPARE(model.removeMailRows({model.index(0, 0, model.index(0, 0))}), 1);   // x
        QVERIFY(!model.containsMailId("x"));
        QVERIFY(model.containsMailId("y"));
        // Many scattered rows of a group go through its rebuild.
        QList<mail_message> many;
        // The day runs from 01 to 28 and starts over at i = 28, which keeps it two digits and
        // valid in March. All forty land in the oldest group, behind old and z.
        for (int i = 0; i < 40; ++i)
            many << mail(QStringLiteral("s%1").arg(i), QStringLiteral("2017-03-%1(Wed) 09:00:00").arg(i % 28 + 1, 2, 10, QLatin1Char('0')));
        model.addMails(many);
        const QModelIndex longAgo = model.index(1, 0);
        QModelIndexList doomed;
        // old and z are rows 0 and 1, so s0 is row 2 and the even rows are s0, s2 and so on:
        // twenty mails, no two of them adjacent.
        for (int r = 0; r < model.rowCount(longAgo); ++r)
            if (model.index(r, ColMailId, longAgo).data().toString().startsWith('s') && r % 2 == 0)
                doomed << model.index(r, 0, longAgo);
        // Guards the case itself: if the limit were raised to twenty or more, the rows would go
        // run by run and the rebuild would no longer be exercised.
        QVERIFY(doomed.size() > TreeModel::maxRemovalRuns);
        QStringList gone;
        // The ids are read before the removal, since plain indexes must not be used once their
        // rows are gone.
        for (const QModelIndex& i : qAsConst(doomed))
            gone << i.sibling(i.row(), ColMailId).data().toString();
        QCOMPARE(model.removeMailRows(doomed), doomed.size());
        for (int i = 0; i < 40; ++i) {
            const QString id = QStringLiteral("s%1").arg(i);
            QCOMPARE(model.containsMailId(id), !gone.contains(id));
        }
        QVERIFY(model.containsMailId("old"));
        // A load notes what it read.
        operateDB store;
        QVERIFY(store.insertMailIntoLocalDB(mail("stored-1", "2020-01-06(Mon) 09:00:00"), kListAccount, "f:"));
        QVERIFY(store.insertMailIntoLocalDB(mail("stored-2", "2019-01-06(Sun) 09:00:00"), kListAccount, "f:"));
        model.loadMails(kListAccount, operateDB::currentThreadSuffix(), listSql(), {"INBOX", "%@none.invalid%"});
        // A load replaces the listed ids together with the rows, so y from before is forgotten.
        QVERIFY(!model.containsMailId("y"));
        QVERIFY(model.containsMailId("stored-1"));
        QVERIFY(model.containsMailId("stored-2"));
        QVERIFY(!model.containsMailId("stored-3"));
        // stored-1 is the only mail of today and stored-2 is in the older group, so this removes
        // exactly one known id that came from the store rather than through addMail.
        QCOMPARE(model.removeMailRows({model.index(0, 0, model.index(0, 0))}), 1);
        QVERIFY(!model.containsMailId("stored-1"));
        QVERIFY(model.containsMailId("stored-2"));
        QSqlQuery query(operateDB().getDatabase(kAccount));
        // Loading an empty result has to clear the ids as well, or a mail could count as listed
        // while no row shows it.
        QVERIFY(query.exec(QStringLiteral("SELECT %1 FROM %2 WHERE 0").arg(listQueryColumns(), mailTableName)));
        model.loadFromQuery(query);
        QVERIFY(!model.containsMailId("stored-2"));
    }

    void removeRowsAndEmptyGroups()
    {
        TreeModel model(emptyHeaders());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setReferenceDate(refDay());
        for (const mail_message& m : {mail("t1", "2020-01-06(Mon) 09:00:00"), mail("t2", "2020-01-06(Mon) 10:00:00"),
                                      mail("y1", "2020-01-05(Sun) 10:00:00"), mail("l1", "2019-01-01(Tue) 09:00:00"),
                                      mail("l2", "2019-01-02(Wed) 09:00:00")})
            model.addMail(m);
        // Top-level rows are refused, and so is a count of 0 under a valid group; both return
        // false and leave the three groups alone.
        QVERIFY(!model.removeRows(0, 1, QModelIndex()));   // groups are not removed this way
        QVERIFY(!model.removeRows(0, 0, model.index(0, 0)));
        QCOMPARE(model.rowCount(), 3);

        // The middle group's only mail, and a mail of the last group.
        const QModelIndexList rows{model.index(0, 3, model.index(1, 0)), model.index(1, 0, model.index(2, 0)),
                                   model.index(0, 0, model.index(1, 0))};
        QCOMPARE(model.removeMailRows(rows), 2);
        model.removeEmptyGroups();
        QCOMPARE(groupNames(model), (QStringList{"Today (2)", "Earlier (1)"}));
        QCOMPARE(idsOfGroup(&model, model.index(1, 0)), QStringList{"l1"});
        // The last group moved up from row 2 to row 1, and a mail's parent must report the new
        // row.
        QCOMPARE(model.parent(model.index(0, 0, model.index(1, 0))).row(), 1);
        // The key has to go with the group; if it stayed, the next mail of yesterday would look
        // for a group that is no longer there.
        QVERIFY(!model.groupKeys().contains(GroupYesterday));
        // The group comes back at its place.
        QCOMPARE(model.addMail(mail("y2", "2020-01-05(Sun) 11:00:00")).row(), 1);
    }

    // Many scattered rows of one group go in one removal and one insertion
    // of what stays, few adjacent ones in a removal per run.
    void bulkRemovalPerGroup_data()
    {
        QTest::addColumn<int>("step");       // every step-th row goes
        QTest::addColumn<int>("removals");   // rowsRemoved signals
        QTest::addColumn<int>("insertions"); // rowsInserted signals
        // With step 13 the rows 1, 14 and 27 go, three runs and so three removals with nothing put
        // back.
        QTest::newRow("three runs") << 13 << 3 << 0;
        // With step 2 the rows 1, 3, up to 39 go. That is over the limit, so the group is emptied
        // in one removal and the twenty mails that stay come back in one insertion.
        QTest::newRow("twenty runs") << 2 << 1 << 1;
    }
    void bulkRemovalPerGroup()
    {
        QFETCH(int, step);
        QFETCH(int, removals);
        QFETCH(int, insertions);
        TreeModel model(emptyHeaders());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setReferenceDate(refDay());
        for (int i = 0; i < 40; ++i)
            model.addMail(mail(QString::number(i), QStringLiteral("2019-01-01(Tue) 10:%1:00").arg(i, 2, 10, QLatin1Char('0'))));
        model.addMail(mail("t", "2020-01-06(Mon) 09:00:00"));
        const QModelIndex group = model.index(1, 0);
        QModelIndexList doomed;
        QStringList kept;
        for (int i = 0; i < 40; ++i) {
            // Each row is given by two columns, as a selection of whole rows would do, and must
            // still be removed and counted once.
            if (i % step == 1)
                doomed << model.index(i, ColSubject, group) << model.index(i, 0, group);
            else
                kept << QString::number(i);
        }
        doomed << model.index(0, 0, model.index(0, 0)) << model.index(0, 0);   // the other group's mail; a group row
        // Points at row 1 of the group, the first row to go.
        const QPersistentModelIndex gone = doomed.first();
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // For step 13 that is 40 - 37 + 1 = 4, for step 2 it is 40 - 20 + 1 = 21. The 1 is the
        // mail of today; the group row in the list is neither removed nor counted.
        QCOMPARE(model.removeMailRows(doomed), 40 - kept.size() + 1);
        // The extra removal is the one in today's group, which is handled on its own.
        QCOMPARE(removed.count(), removals + 1);
        QCOMPARE(inserted.count(), insertions);
        // Must hold on the rebuild path too: a mail that was removed may not live on in a
        // persistent index after the others return.
        QVERIFY(!gone.isValid());
        QCOMPARE(idsOfGroup(&model, model.index(1, 0)), kept);
        // The older group is still at row 1, because the emptied today group keeps row 0 until
        // removeEmptyGroups is called.
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("Earlier (%1)").arg(kept.size()));
        model.removeEmptyGroups();
        QCOMPARE(model.rowCount(), 1);
    }

    void sentBoxSender()
    {
        TreeModel model(emptyHeaders());
        model.setReferenceDate(refDay());
        mail_message m = mail("s", "2020-01-06(Mon) 09:00:00", "Me<me@x.org>");
        m.qstrMailBoxType = mailboxSent;
        m.qstrMailReceiver = "Ann Lee <ann@x.org>,Bob<bob@y.org>";
        m.qstrMailCC = "";
        model.addMail(m);
        // Set after the mail is in, so the new box must take effect on rows already there. For the
        // sent box the column shows the receivers with their addresses cut out; the space before
        // "<" stays, which gives "Ann Lee ,Bob".
        model.setSenderHeader("To", mailboxSent);
        const QModelIndex row = model.index(0, ColSender, model.index(0, 0));
        QCOMPARE(row.data().toString(), QStringLiteral("Ann Lee ,Bob"));
        // The full sender keeps the mail's real sender with its address, whatever the column
        // shows.
        QCOMPARE(row.data(FullSenderRole).toString(), QStringLiteral("Me<me@x.org>"));
        QCOMPARE(model.headerData(ColSender, Qt::Horizontal).toString(), QStringLiteral("To"));
        QCOMPARE(model.index(0, ColCompact, model.index(0, 0)).data().toMap().value("Sender").toString(),
                 QStringLiteral("Ann Lee ,Bob"));
        // Another box shows the sender's name for the same row's column.
        model.setSenderHeader("From", "INBOX");
        QCOMPARE(row.data().toString(), QStringLiteral("Me"));
    }

    void setDataFlags()
    {
        TreeModel model(emptyHeaders());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setReferenceDate(refDay());
        mail_message plain = mail("p", "2020-01-06(Mon) 09:00:00");
        plain.qstrMailEncryptedAttachName = "name-only";
        mail_message locked = mail("l", "2020-01-06(Mon) 10:00:00");
        locked.bMailIsEncrypt = true;
        locked.qstrMailEncryptedAttachName = "enc";
        model.addMail(plain);
        model.addMail(locked);
        const QModelIndex g = model.index(0, 0);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // The call succeeds although the mail can't be locked: it has an attachment name but no
        // encrypted body, so its lock flag stays false.
        QVERIFY(model.setData(model.index(0, ColEncrypt, g), true, Qt::DisplayRole));
        QCOMPARE(model.index(0, ColLockFlag, g).data().toBool(), false);   // not lockable
        QVERIFY(!changed.isEmpty());
        // No reported range may include the stored-date column. A proxy that sorts on that column
        // takes such a range as a changed key and may sort again for nothing.
        for (const QList<QVariant>& signal : qAsConst(changed)) {
            const int first = signal.at(0).toModelIndex().column();
            const int last = signal.at(1).toModelIndex().column();
            QVERIFY2(first > ColStoredDate || last < ColStoredDate, "the sort key did not change");
        }
        // This mail has both the encrypted body and the name, so the same call does set the flag.
        QVERIFY(model.setData(model.index(1, ColEncrypt, g), true, Qt::DisplayRole));
        QCOMPARE(model.index(1, ColLockFlag, g).data().toBool(), true);
        QCOMPARE(model.index(1, ColEncrypt, g).data(Qt::DecorationRole).value<QIcon>().isNull(), false);

        QCOMPARE(model.index(0, ColSubject, g).data(Qt::FontRole).value<QFont>().weight(), int(QFont::Bold));
        // Given for column 0 with an empty value, yet the subject's font changes from bold to
        // normal, so the font belongs to the whole row.
        QVERIFY(model.setData(model.index(0, 0, g), QVariant(), Qt::FontRole));
        QCOMPARE(model.index(0, ColSubject, g).data(Qt::FontRole).value<QFont>().weight(), int(QFont::Normal));
        // The row is already in normal weight, so there is nothing to change and the call returns
        // false. Group rows and the invalid index are refused as well.
        QVERIFY(!model.setData(model.index(0, 0, g), QVariant(), Qt::FontRole));
        QVERIFY(!model.setData(g, true, Qt::DisplayRole));
        QVERIFY(!model.setData(QModelIndex(), true, Qt::DisplayRole));
        QCOMPARE(TreeModel::cellIconPath(model.itemFromIndex(model.index(0, 0, g)), ColEncrypt),
                 QStringLiteral(":/Skin/brelmond_suo_normal.png"));
    }

    // The four combinations of body and name: only both together make a mail lockable.
    void lockRule_data()
    {
        QTest::addColumn<bool>("isEncrypt");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("lockable");
        QTest::newRow("encrypted with name") << true << "abc" << true;
        QTest::newRow("encrypted without name") << true << "" << false;
        QTest::newRow("name without encrypted body") << false << "abc" << false;
        QTest::newRow("plain") << false << "" << false;
    }
    void lockRule()
    {
        QFETCH(bool, isEncrypt);
        QFETCH(QString, name);
        QFETCH(bool, lockable);
        // The rule is asked directly and then through the row built from a mail, so that the two
        // can't drift apart unnoticed.
        QCOMPARE(canLockMail(isEncrypt, name), lockable);
        mail_message m = mail("m", "2020-01-06(Mon) 09:00:00");
        m.bMailIsEncrypt = isEncrypt;
        m.qstrMailEncryptedAttachName = name;
        QCOMPARE(MailRowInfo::fromMail(m).lockable(), lockable);
    }
};

// Creates the application object before the cases run; the translators, fonts and icons used above
// need one. The moc output is included below because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_MAIN(TestTreeModel)
#include "tst_treeModel.moc"
