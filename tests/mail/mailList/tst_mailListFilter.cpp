// The mail-list search filter and sort over a small model.
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mailListFixture.h"

using namespace mailList;
using namespace mailListTest;

namespace {

// Runs a small tree of mails, grouped by date, through the proxy that searches and sorts it, and
// compares the ids that stay visible, in display order. Most cases fill or build a source model
// with a fixed reference day, attach the proxy, sort it by stored date descending and then change
// the search texts or add mails. Beyond the result, signal spies and persistent indexes check how
// it was reached: a search has to arrive as a single layout change, because the state a view keeps
// for its rows depends on that. A model tester watches the proxy in most cases.
void fill(TreeModel& model)
{
    model.setReferenceDate(refDay());
    mail_message a = mail("a", "2020-01-06(Mon) 09:00:00", "Ann Lee<ann@alpha.org>", "Budget review");
    mail_message b = mail("b", "2020-01-06(Mon) 10:00:00", "Bob<bob@beta.org>", "Lunch");
    b.qstrMailReceiver = "Carol<carol@x.org>";
    b.qstrMailCC = "Dave<dave@x.org>";
    mail_message c = mail("c", "2020-01-06(Mon) 11:00:00", "Carol<carol@x.org>", "BUDGET final");
    mail_message d = mail("d", "2019-03-01(Fri) 11:00:00", "Eve<eve@x.org>", "holiday");
    for (const mail_message& m : {a, b, c, d})
        model.addMail(m);
}

// Walks the groups from top to bottom and the mails inside each, so the list shows both what is
// visible and in which order. The id is read from its own column of each child row.
QStringList visibleIds(const QAbstractItemModel& proxy)
{
    QStringList ids;
    for (int g = 0; g < proxy.rowCount(); ++g) {
        const QModelIndex group = proxy.index(g, 0);
        for (int r = 0; r < proxy.rowCount(group); ++r)
            ids << proxy.index(r, ColMailId, group).data().toString();
    }
    return ids;
}

} // namespace

class TestMailListFilter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(installEnglish());
        // QSignalSpy records signal arguments as variants, so the two argument types of
        // layoutAboutToBeChanged have to be registered before a spy watches it.
        qRegisterMetaType<QList<QPersistentModelIndex>>();
        qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    }

    // The same text in all three fields means "find it anywhere", and one matching field is
    // enough. Otherwise every field that has text must match the same mail, and empty fields are
    // ignored. The receiver field also covers CC, and case does not matter.
    void filter_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("receiver");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("ids");   // newest first
        QTest::newRow("no text: everything") << "" << "" << "" << QStringList{"c", "b", "a", "d"};
        // Finds c through its sender and b through its receiver.
        QTest::newRow("one text in all three: sender or receiver") << "carol" << "carol" << "carol"
                                                                  << QStringList{"c", "b"};
        QTest::newRow("one text in all three: subject, folded") << "budget" << "budget" << "budget"
                                                               << QStringList{"c", "a"};
        QTest::newRow("one text in all three: cc") << "dave" << "dave" << "dave" << QStringList{"b"};
        QTest::newRow("subject only") << "" << "" << "Budget" << QStringList{"c", "a"};
        QTest::newRow("sender address") << "alpha.org" << "" << "" << QStringList{"a"};
        QTest::newRow("sender in capitals") << "ANN" << "" << "" << QStringList{"a"};
        QTest::newRow("receiver finds cc") << "" << "DAVE@" << "" << QStringList{"b"};
        // Mail b has Carol only as receiver and "Lunch" as subject, so c alone meets both
        // conditions.
        QTest::newRow("two fields: both match") << "carol" << "" << "budget" << QStringList{"c"};
        // "ann" fits a and "lunch" fits b, but no single mail fits both.
        QTest::newRow("two fields: only one matches") << "ann" << "" << "lunch" << QStringList{};
        QTest::newRow("sender and receiver") << "bob" << "carol" << "" << QStringList{"b"};
        QTest::newRow("nothing matches") << "zzz" << "zzz" << "zzz" << QStringList{};
    }
    void filter()
    {
        QFETCH(QString, sender);
        QFETCH(QString, receiver);
        QFETCH(QString, subject);
        QFETCH(QStringList, ids);
        TreeModel model(emptyHeaders());
        fill(model);
        MailSortFilterProxyModel proxy;
        proxy.setFilterKeyColumn(-1);
        proxy.setSourceModel(&model);
        // Sorted before the search, since the expected ids are listed newest first.
        proxy.sort(ColStoredDate, Qt::DescendingOrder);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spies are attached only after the source model is set and sorted, because those
        // steps send resets and layout changes of their own.
        QSignalSpy resets(&proxy, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy layouts(&proxy, &QAbstractItemModel::layoutAboutToBeChanged);
        QSignalSpy removed(&proxy, &QAbstractItemModel::rowsAboutToBeRemoved);
        QSignalSpy inserted(&proxy, &QAbstractItemModel::rowsAboutToBeInserted);
        proxy.setSearchTexts(sender, receiver, subject);
        QCOMPARE(visibleIds(proxy), ids);
        // One pass, announced as one layout change, however scattered the
        // rows it hides: never a removal or insertion per range of rows.
        const bool anyText = !sender.isEmpty() || !receiver.isEmpty() || !subject.isEmpty();
        QCOMPARE(resets.count(), 0);
        // Without any text the proxy already shows the right rows, so no pass may run at all.
        QCOMPARE(layouts.count(), anyText ? 1 : 0);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(inserted.count(), 0);
        // The same texts again cost nothing.
        proxy.setSearchTexts(sender, receiver, subject);
        QCOMPARE(layouts.count(), anyText ? 1 : 0);
        // Groups without a shown mail are hidden; the count stays the group's.
        const bool anyToday = ids.contains("a") || ids.contains("b") || ids.contains("c");
        // The data has two groups: a, b and c from the reference day, and d from 2019. For
        // "budget" only the first has a match, so one group row remains.
        QCOMPARE(proxy.rowCount(), int(anyToday) + int(ids.contains("d")));
        // The title still says 3 when the search leaves only one or two of the group's mails
        // visible.
        if (anyToday)
            QCOMPARE(proxy.index(0, 0).data().toString(), QStringLiteral("Today (3)"));
        // Clearing the texts brings every row back, in date order.
        proxy.setSearchTexts(QString(), QString(), QString());
        QCOMPARE(visibleIds(proxy), (QStringList{"c", "b", "a", "d"}));
        // Clearing is one more pass, but only if there was a text to clear.
        QCOMPARE(layouts.count(), anyText ? 2 : 0);
        QCOMPARE(removed.count() + inserted.count(), 0);
    }

    // Rows that stay keep their persistent indexes (the view's selection,
    // spans and open groups live on them) across a pass and back; a hidden
    // row's index goes, so nothing acts on a mail that is not shown.
    void persistentIndexesAcrossPasses()
    {
        TreeModel model(emptyHeaders());
        fill(model);
        MailSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.sort(ColStoredDate, Qt::DescendingOrder);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Returns a persistent index in column 0, found by mail id, or an invalid one if the mail
        // is not shown.
        auto rowOf = [&](const QString& id) {
            for (int g = 0; g < proxy.rowCount(); ++g)
                for (int r = 0; r < proxy.rowCount(proxy.index(g, 0)); ++r)
                    if (proxy.index(r, ColMailId, proxy.index(g, 0)).data().toString() == id)
                        return QPersistentModelIndex(proxy.index(r, 0, proxy.index(g, 0)));
            return QPersistentModelIndex();
        };
        const QPersistentModelIndex a = rowOf("a");
        const QPersistentModelIndex b = rowOf("b");
        const QPersistentModelIndex today = proxy.index(0, 0);
        const QPersistentModelIndex longAgo = proxy.index(1, 0);
        // The order by date is c, b, a.
        QCOMPARE(a.row(), 2);
        proxy.setSearchTexts("budget", "budget", "budget");
        QVERIFY(a.isValid());
        QCOMPARE(a.row(), 1);   // c, then a
        // The row number alone could be right by accident, so the id is read through the index as
        // well.
        QCOMPARE(a.sibling(a.row(), ColMailId).data().toString(), QStringLiteral("a"));
        // Mail b is about lunch, so the search hides it. A persistent index that has become
        // invalid stays so, even after the row is shown again.
        QVERIFY(!b.isValid());
        QVERIFY(today.isValid());
        QVERIFY(!longAgo.isValid());   // its only mail does not match
        proxy.setSearchTexts("", "", "");
        QCOMPARE(a.row(), 2);
        QCOMPARE(a.sibling(a.row(), ColMailId).data().toString(), QStringLiteral("a"));
        QCOMPARE(today.row(), 0);
    }

    // Sorted on the parsed time, whatever language the weekday was stored in;
    // a mail added later lands in its date place.
    void sortsOnParsedTime()
    {
        TreeModel model(emptyHeaders());
        model.setReferenceDate(refDay());
        // The three weekday spellings would mislead a comparison of the stored strings: "(周" sorts
        // after "(M", so in descending order the 09:00 mail would come before the 10:00 one.
        model.addMail(mail("zh9", QString::fromUtf8("2020-01-06(周一) 09:00:00")));
        model.addMail(mail("en10", "2020-01-06(Mon) 10:00:00"));
        model.addMail(mail("de8", "2020-01-06(Mo) 08:00:00"));
        MailSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.sort(ColStoredDate, Qt::DescendingOrder);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(visibleIds(proxy), (QStringList{"en10", "zh9", "de8"}));
        // No second sort() call follows; the proxy has to place new rows by itself. This one
        // belongs between 10:00 and 09:00.
        model.addMail(mail("zh930", QString::fromUtf8("2020-01-06(周一) 09:30:00")));
        model.addMail(mail("old", "2019-01-06(Sun) 09:30:00"));
        // A date after the reference day is put into the today group, which makes its count 5.
        model.addMail(mail("tomorrow", "2020-01-07(Tue) 07:00:00"));
        QCOMPARE(visibleIds(proxy), (QStringList{"tomorrow", "en10", "zh930", "zh9", "de8", "old"}));
        QCOMPARE(proxy.index(0, 0).data().toString(), QStringLiteral("Today (5)"));
    }

    // Groups keep the model's order (today first) also when a newer group
    // arrives after older ones are shown.
    void groupsInsertedLaterKeepModelOrder()
    {
        TreeModel model(emptyHeaders());
        model.setReferenceDate(refDay());
        MailSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        proxy.sort(ColStoredDate, Qt::DescendingOrder);
        QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The mails arrive out of group order, so later groups have to be inserted before and
        // between those already shown.
        model.addMail(mail("old", "2019-03-01(Fri) 11:00:00"));
        model.addMail(mail("yesterday", "2020-01-05(Sun) 11:00:00"));
        model.addMail(mail("today", "2020-01-06(Mon) 08:00:00"));
        model.addMail(mail("lastweek", "2019-12-31(Tue) 08:00:00"));
        QCOMPARE(visibleIds(proxy), (QStringList{"today", "yesterday", "lastweek", "old"}));
        // The descending sort applies to mails only. If it were applied to groups too, their rows
        // would no longer equal the source rows.
        for (int g = 0; g < proxy.rowCount(); ++g)
            QCOMPARE(proxy.mapToSource(proxy.index(g, 0)).row(), g);
    }

    void emptyGroupShowsOnlyWithoutText()
    {
        TreeModel model(emptyHeaders());
        fill(model);
        const QModelIndex longAgo = model.index(1, 0);
        // Takes the only 2019 mail out directly, which leaves its group row in the model with no
        // children.
        QVERIFY(model.removeRows(0, 1, longAgo));   // an emptied group, not yet dropped
        MailSortFilterProxyModel proxy;
        proxy.setSourceModel(&model);
        QCOMPARE(proxy.rowCount(), 2);
        // "lunch" matches b, so the first group stays, while the empty group has nothing that
        // could match and is hidden.
        proxy.setSearchTexts("", "", "lunch");
        QCOMPARE(proxy.rowCount(), 1);
    }
};

QTEST_MAIN(TestMailListFilter)
#include "tst_mailListFilter.moc"
