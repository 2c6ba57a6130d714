// Mail-list benchmark, run by hand:
//
//   bench_maillist [--dir folder] [--runs n] [--small N] [--large N]
//
// Builds two stores with one box each (10,000 and 100,000 mails, dates
// spread over two years up to now, a tenth with the weekday written in
// Chinese) and measures the list as the mail page runs it (model, filter,
// view with spans and open groups, offscreen) against floors measured in
// the same run:
//   load      box into model, filter and view vs the same SELECT stepped
//             with every value read
//   add       2,000 addMail calls into a 10,000-row list, each followed by
//             the handler's span and expand of its group, vs one load of
//             the 12,000 rows
//   search    one keystroke of the quick search at 50,000 rows vs a plain
//             loop applying the same case-insensitive match to the same
//             three texts
//   remove    5,000 selected rows across groups (blocks, and scattered)
//             vs a fresh load of what remains
// Rounds alternate which side runs first; best of the rounds and the spread
// of the paired ratios are printed, with the peak memory of a 100,000-row list.

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QResource>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "common/benchMemory.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mailList/mailListColumns.h"
#include "public/mail_message.h"
#include "public/DatabaseManager.h"
#include "public/constants.h"
#include "public/operateDB.h"

using namespace mailList;

namespace {

const QString kSmall = QStringLiteral("bench.small@example.org");
const QString kLarge = QStringLiteral("bench.large@example.org");
const QString kNone = QStringLiteral("%@nobody.invalid%");
const QString kNewMark = QStringLiteral("@new.example");
const QString kBlockMark = QStringLiteral("@blk.victim.example");
const QString kScatterMark = QStringLiteral("@sc.victim.example");

const char* const words[] = {"meeting", "report", "invoice", "quarterly", "update", "project", "deadline",
                             "review", "schedule", "budget", "contract", "proposal", "Re:", "Fwd:", "urgent",
                             "draft", "minutes", "customer", "shipment", "order", "\xe4\xbc\x9a\xe8\xae\xae",
                             "\xe6\x8a\xa5\xe5\x91\x8a", "\xe9\xa1\xb9\xe7\x9b\xae", "O'Brien", "100%"};
const char* const names[] = {"Ann Lee", "Bob Stone", "\xe7\x8e\x8b\xe4\xbc\x9f", "Chris O'Neil",
                             "Dana Fox", "Eve Park", "\xe6\x9d\x8e\xe5\xa8\x9c", "Frank Ma"};
const char* const zhDays[] = {"\xe5\x91\xa8\xe4\xb8\x80", "\xe5\x91\xa8\xe4\xba\x8c", "\xe5\x91\xa8\xe4\xb8\x89",
                              "\xe5\x91\xa8\xe5\x9b\x9b", "\xe5\x91\xa8\xe4\xba\x94", "\xe5\x91\xa8\xe5\x85\xad",
                              "\xe5\x91\xa8\xe6\x97\xa5"};

QString listSql()
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE boxtype=? AND sendercomplete NOT LIKE ?")
        .arg(listQueryColumns(), mailTableName);
}

// Mail j of a store of n (j = 0 is the newest); mark goes into the sender's domain.
mail_message makeMail(int j, int n, const QDateTime& now, const QString& mark)
{
    QRandomGenerator rng(quint32(j) * 2654435761u + 17);
    mail_message m;
    resetMailMessageForReceive(m, QStringLiteral("m%1").arg(j, 7, 10, QLatin1Char('0')));
    const QString nick = QString::fromUtf8(names[rng.bounded(int(sizeof names / sizeof *names))]);
    m.qstrMailSenderNick = nick;
    m.qstrMailSenderComplete = nick + QStringLiteral("<user%1%2>").arg(rng.bounded(5000)).arg(
                                          mark.isEmpty() ? QStringLiteral("@example.com") : mark);
    QStringList subject;
    for (int w = 0, c = 3 + rng.bounded(6); w < c; ++w)
        subject << QString::fromUtf8(words[rng.bounded(int(sizeof words / sizeof *words))]);
    m.qstrMailSubject = subject.join(QLatin1Char(' '));
    const qint64 span = qint64(730) * 86400;
    const QDateTime when = now.addSecs(-(span * j) / n);
    m.qstrMailDate = operateDB::formatMailDate(when);
    if (j % 10 == 3)   // written by an older version under Chinese
        m.qstrMailDate = when.toString(QStringLiteral("yyyy-MM-dd(")) + QString::fromUtf8(zhDays[when.date().dayOfWeek() - 1])
                         + when.toString(QStringLiteral(") hh:mm:ss"));
    m.qstrMailReceiver = QStringLiteral("Me<me@example.org>,Team<team%1@example.org>").arg(j % 17);
    if (j % 3 == 0)
        m.qstrMailCC = QStringLiteral("Boss<boss@example.org>");
    m.qstrMailSize = QStringLiteral("%1KB").arg(2 + rng.bounded(200));
    m.qstrMailTextPlain = m.qstrMailSubject + QStringLiteral("\r\n") + QString(300, QLatin1Char('x'));
    m.bMailReadFlag = rng.bounded(10) < 7;
    m.bMailStarFlag = rng.bounded(50) == 0;
    m.bMailAttachMark = j % 8 == 0;
    m.bMailIsEncrypt = rng.bounded(20) == 0;
    if (m.bMailIsEncrypt)
        m.qstrMailEncryptedAttachName = QString::number(rng.generate64(), 16);
    m.bMailIsLock = m.bMailIsEncrypt && rng.bounded(5) == 0;
    return m;
}

struct StorePlan
{
    int n = 0;
    QVector<QString> marks;   // per j
    int count(const QString& mark) const { return int(std::count(marks.begin(), marks.end(), mark)); }
};

// Small store: every sixth mail is one of the 2,000 "new" ones.
StorePlan smallPlan(int base)
{
    StorePlan p;
    p.n = base + base / 5;
    p.marks.resize(p.n);
    for (int j = 0, added = 0; j < p.n; ++j)
        if (j % 6 == 0 && added < base / 5) {
            p.marks[j] = kNewMark;
            ++added;
        }
    return p;
}

// Large store: block victims (all of yesterday, 500 of last week, the rest
// in four blocks of long ago) and scattered ones (every twentieth row).
StorePlan largePlan(int n, const QDateTime& now)
{
    StorePlan p;
    p.n = n;
    p.marks.resize(n);
    const QDate today = now.date();
    QVector<int> group(n);
    for (int j = 0; j < n; ++j)
        group[j] = TreeItem::groupKeyForDate(now.addSecs(-(qint64(730) * 86400 * j) / n).date(), today);
    const int want = 5000;
    int marked = 0;
    for (int j = 0; j < n && marked < want; ++j)
        if (group[j] == GroupYesterday) {
            p.marks[j] = kBlockMark;
            ++marked;
        }
    for (int j = 0, k = 0; j < n && k < 500 && marked < want; ++j)
        if (group[j] == GroupLastWeek) {
            p.marks[j] = kBlockMark;
            ++marked;
            ++k;
        }
    const int firstOld = int(std::find(group.begin(), group.end(), int(GroupLongAgo)) - group.begin());
    const int block = (want - marked) / 4;
    for (int b = 0; b < 4; ++b) {
        const int start = firstOld + (n - firstOld) * (2 * b + 1) / 9;
        for (int j = start; j < start + block && j < n; ++j)
            p.marks[j] = kBlockMark;
    }
    for (int j = 7; j < n; j += 20)
        if (p.marks[j].isEmpty())
            p.marks[j] = kScatterMark;
    return p;
}

bool createStore(const QString& account, const StorePlan& plan, const QDateTime& now)
{
    operateDB store;
    if (!store.createAccountStore(account, false))
        return false;
    QSqlDatabase db = store.getDatabase(account);
    db.transaction();
    for (int j = plan.n - 1; j >= 0; --j)   // oldest first, as they arrived
        if (!store.insertTransactionIntoLocalDB(db, makeMail(j, plan.n, now, plan.marks[j]), "bench:"))
            return false;
    return db.commit();
}

// Counts the paints of the list, to show that each measured step ends
// with the list drawn.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// The list as the mail page has it.
struct Pipeline
{
    QTreeView view;
    MailListController list{&view, nullptr};
    PaintCounter counter;
    explicit Pipeline(const QDate& today)
    {
        view.viewport()->installEventFilter(&counter);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setIndentation(0);
        view.resize(1000, 700);
        view.show();
        list.model()->setReferenceDate(today);
    }
    void load(const QString& account, const QString& exclude)
    {
        list.model()->loadMails(account, operateDB::currentThreadSuffix(), listSql(), {"INBOX", exclude});
        list.refreshAllGroups();
        settle();
    }
    // The pending layout and the paint it asks for, as the event loop
    // runs them after the handler returns.
    void settle() { QCoreApplication::processEvents(); }
    int mails() const
    {
        int n = 0;
        for (int g = 0; g < list.proxy()->rowCount(); ++g)
            n += list.proxy()->rowCount(list.proxy()->index(g, 0));
        return n;
    }
};

long long sink = 0;

double floorSelect(const QString& account, const QString& exclude)
{
    QElapsedTimer t;
    t.start();
    DatabaseManager dm;
    QSqlQuery q = dm.getDataFromDBByBoxType(account, operateDB::currentThreadSuffix(), listSql(), "bench", {"INBOX", exclude});
    const int columns = q.record().count();
    while (q.next())
        for (int c = 0; c < columns; ++c)
            sink += q.value(c).toString().size();
    return t.nsecsElapsed() / 1e6;
}

struct Pair
{
    QList<double> subject, floor;
};

// Rounds alternate which side goes first.
Pair measure(int runs, const std::function<double()>& subject, const std::function<double()>& floor)
{
    Pair p;
    for (int r = 0; r < runs; ++r) {
        if (r % 2 == 0) {
            p.floor << floor();
            p.subject << subject();
        } else {
            p.subject << subject();
            p.floor << floor();
        }
    }
    return p;
}

void report(const char* what, const Pair& p, double goal)
{
    const double bs = *std::min_element(p.subject.begin(), p.subject.end());
    const double bf = *std::min_element(p.floor.begin(), p.floor.end());
    QList<double> ratios;
    for (int i = 0; i < p.subject.size(); ++i)
        ratios << p.subject.at(i) / p.floor.at(i);
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-44s %9.2f ms  floor %9.2f ms  ratio %5.2f (paired %4.2f..%4.2f)", what, bs, bf, bs / bf,
                ratios.first(), ratios.last());
    if (goal > 0)
        std::printf("  goal <= %.1f: %s\n", goal, bs / bf <= goal ? "met" : "NOT met");
    else
        std::printf("  (no goal)\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The skin images, as the program registers them.
    const bool skin = QResource::registerResource(QCoreApplication::applicationDirPath() + "/image.dll");
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"dir", "folder for the stores (default: a temporary folder)", "folder"});
    parser.addOption({"runs", "rounds of each measurement (default 5)", "n", "5"});
    parser.addOption({"small", "mails of the small box (default 10000)", "n", "10000"});
    parser.addOption({"large", "mails of the large box (default 100000)", "n", "100000"});
    parser.addOption({"only", "one part: load, memory, add, search or remove", "part"});
    parser.process(app);
    const int runs = qMax(1, parser.value("runs").toInt());
    const int small = parser.value("small").toInt();
    const int large = parser.value("large").toInt();
    const QString only = parser.value("only");
    auto part = [&only](const char* name) { return only.isEmpty() || only == QLatin1String(name); };

    QTemporaryDir tmp(parser.isSet("dir") ? parser.value("dir") + "/maillist-XXXXXX" : QString());
    appDataPath = tmp.path();
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    std::printf("stores in %s%s\n", qPrintable(appDataPath), skin ? "" : " (skin images not found)");

    QElapsedTimer t;
    t.start();
    const StorePlan sp = smallPlan(small);
    const StorePlan lp = largePlan(large, now);
    if (!createStore(kSmall, sp, now) || !createStore(kLarge, lp, now)) {
        std::printf("cannot create the stores\n");
        return 1;
    }
    std::printf("fixtures: %d + %d mails in %.1f s; block victims %d, scattered %d\n\n", sp.n, lp.n,
                t.nsecsElapsed() / 1e9, lp.count(kBlockMark), lp.count(kScatterMark));

    // ---- memory of a 100,000-row list
    if (part("memory")) {
        const long before = bench::statusKiB("VmRSS:");
        bench::resetPeak();
        auto p = std::make_unique<Pipeline>(today);
        p->load(kLarge, kNone);
        const long peak = bench::statusKiB("VmHWM:");
        const long after = bench::statusKiB("VmRSS:");
        std::printf("memory for %d rows: peak +%.1f MiB, kept +%.1f MiB (per 100,000 rows: peak %.1f MiB)\n",
                    p->mails(), (peak - before) / 1024.0, (after - before) / 1024.0,
                    (peak - before) / 1024.0 * 100000.0 / qMax(1, p->mails()));
    }

    // ---- load
    for (const auto& box : {std::make_pair(kSmall, kNewMark), std::make_pair(kLarge, kNone)}) {
        if (!part("load"))
            break;
        Pipeline p(today);
        const QString exclude = box.second == kNewMark ? "%" + kNewMark + "%" : kNone;
        const Pair r = measure(runs, [&] {
            QElapsedTimer e;
            e.start();
            p.load(box.first, exclude);
            return e.nsecsElapsed() / 1e6;
        }, [&] { return floorSelect(box.first, exclude); });
        report(qPrintable(QStringLiteral("load %1 rows into model, filter, view").arg(p.mails())), r, 2.0);
        std::printf("  (%d paints of the list in %d loads)\n", p.counter.paints, runs);
    }

    // ---- add
    if (part("add")) {
        QVector<mail_message> fresh;
        for (int j = 0; j < sp.n; ++j)
            if (sp.marks[j] == kNewMark)
                fresh << makeMail(j, sp.n, now, kNewMark);
        // In arrival order: oldest first, like the store.
        std::reverse(fresh.begin(), fresh.end());
        Pipeline p(today);
        Pipeline whole(today);
        int shown = 0;
        const Pair r = measure(runs, [&] {
            p.load(kSmall, "%" + kNewMark + "%");
            QElapsedTimer e;
            e.start();
            for (const mail_message& m : qAsConst(fresh))
                p.list.refreshGroup(p.list.model()->addMail(m));
            p.settle();
            const double ms = e.nsecsElapsed() / 1e6;
            shown = p.mails();
            return ms;
        }, [&] {
            QElapsedTimer e;
            e.start();
            whole.load(kSmall, kNone);
            return e.nsecsElapsed() / 1e6;
        });
        report(qPrintable(QStringLiteral("%1 addMail into %2 rows (now %3)").arg(fresh.size()).arg(small).arg(shown)), r,
               2.0);
        // Not the goal's case, for the record: mails arriving one by one,
        // the event loop (and so the view's relayout) running after each.
        const int spaced = qMin(200, int(fresh.size()));
        const Pair one = measure(runs, [&] {
            p.load(kSmall, "%" + kNewMark + "%");
            QElapsedTimer e;
            e.start();
            for (int i = 0; i < spaced; ++i) {
                p.list.refreshGroup(p.list.model()->addMail(fresh.at(i)));
                p.settle();
            }
            return e.nsecsElapsed() / 1e6;
        }, [&] {
            QElapsedTimer e;
            e.start();
            whole.load(kSmall, kNone);
            return e.nsecsElapsed() / 1e6;
        });
        report(qPrintable(QStringLiteral("  %1 addMail, event loop after each").arg(spaced)), one, 0);
    }

    // ---- search keystroke at 50,000 rows
    if (part("search")) {
        Pipeline p(today);
        p.list.model()->loadMails(kLarge, operateDB::currentThreadSuffix(),
                                  QStringLiteral("SELECT %1 FROM %2 WHERE boxtype=? AND rowid %% 2 = 0")
                                      .arg(listQueryColumns(), mailTableName).replace("%%", "%"),
                                  {"INBOX"});
        p.list.refreshAllGroups();
        p.settle();
        struct Texts { QString sender, receivers, subject; };
        QVector<Texts> rows;
        const TreeModel* model = p.list.model();
        for (int g = 0; g < model->rowCount(); ++g)
            for (int r = 0; r < model->rowCount(model->index(g, 0)); ++r) {
                const MailRowInfo* m = model->rowInfo(model->index(r, 0, model->index(g, 0)));
                rows.append({m->sender, m->receivers, m->subject});
            }
        const struct { const char* from; const char* to; } keys[] = {
            {"mee", "meet"}, {"", "m"}, {"meet", "mee"}};
        for (const auto& k : keys) {
            int shown = 0, matched = 0;
            const QString to = QString::fromLatin1(k.to);
            const Pair r = measure(runs, [&] {
                p.list.proxy()->setSearchTexts(k.from, k.from, k.from);
                p.list.refreshAllGroups();
                p.settle();
                QElapsedTimer e;
                e.start();
                p.list.proxy()->setSearchTexts(to, to, to);
                p.list.refreshAllGroups();
                p.settle();
                const double ms = e.nsecsElapsed() / 1e6;
                shown = p.mails();
                return ms;
            }, [&] {
                QElapsedTimer e;
                e.start();
                int n = 0;
                for (const Texts& t : qAsConst(rows))
                    n += t.sender.contains(to, Qt::CaseInsensitive) || t.receivers.contains(to, Qt::CaseInsensitive)
                         || t.subject.contains(to, Qt::CaseInsensitive);
                matched = n;
                return e.nsecsElapsed() / 1e6;
            });
            report(qPrintable(QStringLiteral("keystroke \"%1\"->\"%2\" at %3 rows (%4 shown)")
                                  .arg(k.from, k.to).arg(rows.size()).arg(shown)), r, 3.0);
            if (shown != matched)
                std::printf("  mismatch: list shows %d, loop matched %d\n", shown, matched);
        }
        p.list.proxy()->setSearchTexts("", "", "");
    }

    // ---- removal of 5,000 selected rows
    for (const QString& mark : {kBlockMark, kScatterMark}) {
        if (!part("remove"))
            break;
        Pipeline p(today);
        Pipeline rest(today);
        int removed = 0, left = 0;
        const Pair r = measure(runs, [&] {
            p.load(kLarge, kNone);
            const int before = p.mails();
            QItemSelection selection;
            const QAbstractItemModel* proxy = p.list.proxy();
            for (int g = 0; g < proxy->rowCount(); ++g) {
                const QModelIndex group = proxy->index(g, 0);
                for (int row = 0; row < proxy->rowCount(group); ++row) {
                    if (!proxy->index(row, ColSender, group).data(FullSenderRole).toString().contains(mark))
                        continue;
                    int end = row;
                    while (end + 1 < proxy->rowCount(group)
                           && proxy->index(end + 1, ColSender, group).data(FullSenderRole).toString().contains(mark))
                        ++end;
                    selection.select(proxy->index(row, 0, group), proxy->index(end, ColumnCount - 1, group));
                    row = end;
                }
            }
            p.view.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            p.settle();
            QElapsedTimer e;
            e.start();
            p.list.deleteTreeViewItemWithIndex({});
            p.settle();
            const double ms = e.nsecsElapsed() / 1e6;
            left = p.mails();
            removed = before - left;
            return ms;
        }, [&] {
            QElapsedTimer e;
            e.start();
            rest.load(kLarge, "%" + mark + "%");
            return e.nsecsElapsed() / 1e6;
        });
        report(qPrintable(QStringLiteral("remove %1 %2 rows of %3").arg(removed)
                              .arg(mark == kBlockMark ? "block" : "scattered").arg(removed + left)), r, 1.5);
        if (left != rest.mails())
            std::printf("  mismatch: %d left, fresh load has %d\n", left, rest.mails());
    }
    std::printf("(sink %lld)\n", sink);
    return 0;
}
