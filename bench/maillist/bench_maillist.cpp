// Mail-list benchmark, run by hand:
//
//   bench_maillist [--dir folder | --keep folder] [--runs n] [--small N] [--large N] [--only part]
//                  [--word w] [--sorted-floor]
//
// Builds two stores with one Inbox each (10,000 and 100,000 mails, dates
// spread over two years up to now, a tenth with the weekday written in
// Chinese) and measures the mail page as a user has it: MailInfoForm shown
// offscreen (folder tree, list with its open date groups, the search
// field's slot), against a floor in the same binary: a flat
// QStandardItemModel of every column the list query reads, one item a cell,
// under a QSortFilterProxyModel filtering the same texts (sender, subject,
// receivers and copy receivers), invalidate() on each key, in a QTreeView of
// the same size. The floor keeps the store's order; --sorted-floor sorts it
// on the date text as the list is sorted (a slower floor).
//
//   startup   the page built and shown until its list is painted with the
//             box's rows, vs the floor's window built, filled from the same
//             SELECT and painted
//   switch    a click on the Inbox (from the empty Drafts box) until painted,
//             vs a fresh floor model from the same SELECT put under its view
//   search    each key of a six-letter word typed into the search field, and
//             the clearing, until painted; the floor likewise
//   arrive    5,000 mails announced to the shown Inbox from a thread, 100
//             every 5 ms as a receiver announces its batches (newer than all,
//             or spread over the box's dates): the longest gap of a 1 ms
//             timer until all are listed (no floor: the goal is 50 ms)
//   memory    RssAnon grown by the shown 100,000-row list, page and floor
//             each in a process of its own
//   remove    5,000 selected rows removed through the page (blocks, and
//             scattered) vs a fresh load of what remains
// Every measured step ends with the view laid out and painted. Rounds
// alternate which side runs first; best of the rounds, the ratio of the bests
// and the spread of the paired ratios are printed.

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QResource>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QThread>
#include <QTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <curl/curl.h>

#include "common/benchMemory.h"
#include "maillist/maillistData.h"
#include "mail/mailpage/MailInfoForm.h"
#include "mail/mailpage/folderTreeRules.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/MailSortFilterProxyModel.h"
#include "mail/mailList/TreeModel.h"
#include "mail/mailList/mailListColumns.h"
#include "public/DatabaseManager.h"
#include "public/constants.h"
#include "public/curlGlobal.h"
#include "public/getUserAccountInfo.h"
#include "public/installSettings.h"
#include "public/mail_message.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"

using namespace mailList;

namespace {

using namespace maillistBench;

// Until the condition holds, then the pending layout and one paint.
void settle(QAbstractItemView* view, const std::function<bool()>& done)
{
    QElapsedTimer guard;
    guard.start();
    while (!done() && guard.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    view->viewport()->repaint();
}

void typeKey(QWidget* edit, QChar c)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(edit, &press);
    QCoreApplication::sendEvent(edit, &release);
}

// ------------------------------------------------------------ the page

struct Page
{
    std::unique_ptr<MailInfoForm> form;
    QTreeView* view = nullptr;
    QLineEdit* search = nullptr;
    QTreeWidget* tree = nullptr;

    // Built and shown over the accounts of loginAccount.txt; true once the
    // first account's Inbox is listed (expected rows) and painted.
    bool open(int expected)
    {
        form = std::make_unique<MailInfoForm>(false, nullptr);
        form->setGeometry(0, 0, 1290, 800);
        form->show();
        view = form->findChild<QTreeView*>(QStringLiteral("treeViewMailList"));
        search = form->findChild<QLineEdit*>(QStringLiteral("lineEditSearchMail"));
        tree = form->findChild<QTreeWidget*>(QStringLiteral("treeWidgetMailFormBoxInfo"));
        if (!view || !search || !tree)
            return false;
        settle(view, [&] { return listed() == expected; });
        return listed() == expected;
    }
    int listed() const { return mailRows(form->mailListController()->proxy()); }
    QTreeWidgetItem* box(const QString& account, const QString& name) const
    {
        for (int a = 0; a < tree->topLevelItemCount(); ++a) {
            QTreeWidgetItem* item = tree->topLevelItem(a);
            if (item->whatsThis(0) != account)
                continue;
            for (int b = 0; b < item->childCount(); ++b)
                if (item->child(b)->statusTip(0) == name)
                    return item->child(b);
        }
        return nullptr;
    }
    void select(const QString& account, const QString& name, int expected)
    {
        tree->setCurrentItem(box(account, name));
        settle(view, [&] { return listed() == expected; });
    }
    bool searchApplied(const QString& text) const
    {
        const MailSortFilterProxyModel* proxy = form->mailListController()->proxy();
        return proxy->senderText() == text && proxy->subjectText() == text;
    }
};

// Announces mails as a receiver does: from its own thread, in batches.
class Announcer : public QThread
{
    Q_OBJECT
public:
    Announcer(const QVector<mail_message>& mails, const QString& account) : m_mails(mails), m_account(account) {}
    ~Announcer() override { wait(); }
signals:
    void signalUpdateMailList(QString account, QString box, MailMessage mail);

protected:
    void run() override
    {
        for (int i = 0; i < m_mails.size(); ++i) {
            emit signalUpdateMailList(m_account, folderTree::boxInbox, m_mails.at(i));
            if (i % 100 == 99)
                msleep(5);
        }
    }

private:
    const QVector<mail_message> m_mails;
    const QString m_account;
};

// ------------------------------------------------------------ the floor

// Columns of the list query that the floor searches: sender, subject,
// receiver and copy receivers.
struct FloorColumns
{
    int sender = -1, subject = -1, receiver = -1, cc = -1, date = -1;
};

class FloorProxy : public QSortFilterProxyModel
{
public:
    QString text;
    FloorColumns columns;
    void setText(const QString& t)
    {
        text = t;
        invalidate();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        if (text.isEmpty())
            return true;
        const QAbstractItemModel* m = sourceModel();
        for (int c : {columns.sender, columns.subject, columns.receiver, columns.cc})
            if (m->index(row, c, parent).data().toString().contains(text, Qt::CaseInsensitive))
                return true;
        return false;
    }
};

// A flat model of every column the list query reads, one item a cell, in
// the store's order (or sorted on the date text with --sorted-floor).
struct Floor
{
    static bool sorted;
    std::unique_ptr<QWidget> window;
    QTreeView* view = nullptr;
    QLineEdit* search = nullptr;
    FloorProxy* proxy = nullptr;
    std::unique_ptr<QStandardItemModel> model;
    QString shownText;

    void open(const QString& account)
    {
        window = std::make_unique<QWidget>();
        window->setGeometry(0, 0, 1290, 800);
        auto* layout = new QVBoxLayout(window.get());
        search = new QLineEdit(window.get());
        view = new QTreeView(window.get());
        layout->addWidget(search);
        layout->addWidget(view);
        view->setRootIsDecorated(false);
        view->setUniformRowHeights(true);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        proxy = new FloorProxy;
        proxy->setParent(view);
        QObject::connect(search, &QLineEdit::textChanged, proxy, [this](const QString& t) {
            proxy->setText(t);
            shownText = t;
        });
        load(account);
        if (sorted) {
            proxy->setDynamicSortFilter(true);
            proxy->sort(proxy->columns.date, Qt::DescendingOrder);
        }
        view->setModel(proxy);
        window->show();
        settle(view, [] { return true; });
    }
    // A model of the SELECT's rows, put under the filter.
    void load(const QString& account)
    {
        const folderTree::SqlRule rule = inboxRule(account);
        DatabaseManager dm;
        QSqlQuery q = dm.getDataFromDBByBoxType(account, operateDB::currentThreadSuffix(), folderTree::listQuery(rule),
                                                "bench", rule.values);
        const QSqlRecord rec = q.record();
        const int columns = rec.count();
        auto fresh = std::make_unique<QStandardItemModel>(0, columns);
        proxy->columns = {rec.indexOf("sendercomplete"), rec.indexOf("subject"), rec.indexOf("receiver"),
                          rec.indexOf("cc"), rec.indexOf("date")};
        QStandardItem* root = fresh->invisibleRootItem();
        QList<QStandardItem*> row;
        while (q.next()) {
            row.clear();
            for (int c = 0; c < columns; ++c)
                row << new QStandardItem(q.value(c).toString());
            root->appendRow(row);
        }
        proxy->setSourceModel(fresh.get());
        model = std::move(fresh);
    }
    void clear()
    {
        auto empty = std::make_unique<QStandardItemModel>(0, 14);
        proxy->setSourceModel(empty.get());
        model = std::move(empty);
        settle(view, [] { return true; });
    }
    int listed() const { return proxy->rowCount(); }
};
bool Floor::sorted = false;

// ------------------------------------------------------------ figures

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

double best(const QList<double>& v) { return *std::min_element(v.begin(), v.end()); }

void report(const QString& what, const Pair& p, double goal)
{
    const double bs = best(p.subject);
    const double bf = best(p.floor);
    QList<double> ratios;
    for (int i = 0; i < p.subject.size(); ++i)
        ratios << p.subject.at(i) / p.floor.at(i);
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-46s %9.2f ms  floor %9.2f ms  ratio %5.2f (paired %4.2f..%4.2f, median %4.2f)",
                qPrintable(what), bs, bf, bs / bf, ratios.first(), ratios.last(), ratios.at(ratios.size() / 2));
    if (goal > 0)
        std::printf("  goal <= %.1f: %s\n", goal, bs / bf <= goal ? "met" : "NOT met");
    else
        std::printf("\n");
    std::fflush(stdout);
}

double elapsedMs(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// ------------------------------------------------------------ memory child

// Runs in a process of its own: RssAnon before and after the list of the
// account is shown, in KiB, on stdout.
int memoryChild(const QString& side, const QString& account, int expected)
{
    const long before = bench::statusKiB("RssAnon:");
    bool ok = true;
    Page page;
    Floor floor;
    if (side == QLatin1String("page")) {
        writeAccountList({account});
        ok = page.open(expected);
    } else {
        floor.open(account);
        ok = floor.listed() == expected;
    }
    const long after = bench::statusKiB("RssAnon:");
    std::printf("%ld %ld %d\n", before, after, ok ? 1 : 0);
    return ok ? 0 : 1;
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
    parser.addOption({"only", "one part: startup, switch, search, arrive, remove or memory", "part"});
    parser.addOption({"word", "the word typed into the search field (default budget)", "w", "budget"});
    parser.addOption({"keep", "keep the stores in this folder and use them again (same sizes)", "folder"});
    parser.addOption({"sorted-floor", "the floor sorts on the date text (it keeps the store's order otherwise)"});
    parser.addOption({"memory-child", "internal: page or floor", "side"});
    parser.addOption({"appdata", "internal: the stores of the parent", "folder"});
    parser.addOption({"account", "internal: the account shown", "address"});
    parser.addOption({"expect", "internal: rows the list must show", "n"});
    parser.process(app);
    Floor::sorted = parser.isSet("sorted-floor");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QuietFactory factory;
    WindowFactory::setInstance(&factory);
    // One libcurl for all the pages of the run: their teardowns leave it.
    curl_global_init(CURL_GLOBAL_ALL);
    curlGlobal::forbid();
    registerMailMessageMetaType();

    if (parser.isSet("memory-child")) {
        appDataPath = parser.value("appdata");
        InstallSettings::loadFromFile(appDataPath + QStringLiteral("/installation.ini"));
        return memoryChild(parser.value("memory-child"), parser.value("account"), parser.value("expect").toInt());
    }

    const int runs = qMax(1, parser.value("runs").toInt());
    const int small = parser.value("small").toInt();
    const int large = parser.value("large").toInt();
    const QString only = parser.value("only");
    const QString word = parser.value("word");
    auto part = [&only](const char* name) { return only.isEmpty() || only == QLatin1String(name); };

    QTemporaryDir tmp(parser.isSet("dir") ? parser.value("dir") + "/maillist-XXXXXX" : QString());
    appDataPath = tmp.path();
    // Stores kept between runs (for a profiler that should see only the
    // measurements): made once, used as they are afterwards.
    const bool keep = parser.isSet("keep");
    if (keep) {
        appDataPath = parser.value("keep");
        QDir().mkpath(appDataPath);
    }
    {
        QFile ini(appDataPath + QStringLiteral("/installation.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[Hosts]\nAccountServer=https://127.0.0.1:1/MailServer/\n[Keys]\nSettingKey=k3y!Tvx8\n");
    }
    InstallSettings::loadFromFile(appDataPath + QStringLiteral("/installation.ini"));
    {
        QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
        config.setValue(QStringLiteral("CheckVersion/NoRemind"), true);
    }
    const QDateTime now = QDateTime::currentDateTime();
    std::printf("stores in %s%s\n", qPrintable(appDataPath), skin ? "" : " (skin images not found)");

    QElapsedTimer t;
    t.start();
    const QVector<QString> marks = largeMarks(large, now);
    const bool made = keep && QFile::exists(operateDB::storeFilePath(kLarge));
    if (!made && (!createStore(kSmall, small, {}, now) || !createStore(kLarge, large, marks, now))) {
        std::printf("cannot create the stores\n");
        return 1;
    }
    std::printf("fixtures: %d + %d mails in %.1f s\n\n", small, large, t.nsecsElapsed() / 1e9);
    const QList<QPair<QString, int>> boxes{{kSmall, small}, {kLarge, large}};

    // ---- start-up to rows
    for (const auto& box : boxes) {
        if (!part("startup"))
            break;
        writeAccountList({box.first});
        int listed = 0;
        const Pair r = measure(runs, [&] {
            QElapsedTimer e;
            e.start();
            auto page = std::make_unique<Page>();
            page->open(box.second);
            const double ms = elapsedMs(e);
            listed = page->listed();
            return ms;
        }, [&] {
            QElapsedTimer e;
            e.start();
            Floor floor;
            floor.open(box.first);
            return elapsedMs(e);
        });
        report(QStringLiteral("start-up to %1 rows painted").arg(listed), r, 1.0);
        std::printf("  per row: page %.0f ns, floor %.0f ns\n", best(r.subject) * 1e6 / box.second,
                    best(r.floor) * 1e6 / box.second);
    }

    // ---- box switch
    if (part("switch") || part("search") || part("remove") || part("arrive")) {
        writeAccountList({kSmall, kLarge});
        Page page;
        if (!page.open(small)) {
            std::printf("the page did not list the small Inbox\n");
            return 1;
        }
        for (const auto& box : boxes) {
            if (!part("switch"))
                break;
            Floor floor;
            floor.open(box.first);
            int listed = 0;
            const Pair r = measure(runs, [&] {
                page.select(box.first, folderTree::boxDrafts, 0);
                QElapsedTimer e;
                e.start();
                page.select(box.first, folderTree::boxInbox, box.second);
                const double ms = elapsedMs(e);
                listed = page.listed();
                return ms;
            }, [&] {
                floor.clear();
                QElapsedTimer e;
                e.start();
                floor.load(box.first);
                settle(floor.view, [] { return true; });
                return elapsedMs(e);
            });
            report(QStringLiteral("box switch to %1 rows").arg(listed), r, 1.0);
            std::printf("  per row: page %.0f ns, floor %.0f ns\n", best(r.subject) * 1e6 / box.second,
                        best(r.floor) * 1e6 / box.second);
        }

        // ---- search: each key of the word, then the clearing
        for (const auto& box : boxes) {
            if (!part("search"))
                break;
            page.select(box.first, folderTree::boxInbox, box.second);
            // Something selected, as a user has it.
            page.view->setCurrentIndex(page.view->model()->index(0, 0, page.view->model()->index(0, 0)));
            Floor floor;
            floor.open(box.first);
            floor.view->setCurrentIndex(floor.proxy->index(0, 0));
            const int steps = word.size() + 1;
            QVector<Pair> perStep(steps);
            QVector<int> shownPage(steps), shownFloor(steps);
            Pair whole;
            for (int r = 0; r < runs; ++r) {
                auto typePage = [&] {
                    double sum = 0;
                    for (int k = 0; k < steps; ++k) {
                        const QString text = k < word.size() ? word.left(k + 1) : QString();
                        QElapsedTimer e;
                        e.start();
                        if (k < word.size())
                            typeKey(page.search, word.at(k));
                        else
                            page.search->clear();
                        settle(page.view, [&] { return page.searchApplied(text); });
                        const double ms = elapsedMs(e);
                        perStep[k].subject << ms;
                        sum += ms;
                        shownPage[k] = page.listed();
                    }
                    whole.subject << sum;
                };
                auto typeFloor = [&] {
                    double sum = 0;
                    for (int k = 0; k < steps; ++k) {
                        const QString text = k < word.size() ? word.left(k + 1) : QString();
                        QElapsedTimer e;
                        e.start();
                        if (k < word.size())
                            typeKey(floor.search, word.at(k));
                        else
                            floor.search->clear();
                        settle(floor.view, [&] { return floor.shownText == text; });
                        const double ms = elapsedMs(e);
                        perStep[k].floor << ms;
                        sum += ms;
                        shownFloor[k] = floor.listed();
                    }
                    whole.floor << sum;
                };
                if (r % 2 == 0) {
                    typeFloor();
                    typePage();
                } else {
                    typePage();
                    typeFloor();
                }
            }
            for (int k = 0; k < steps; ++k) {
                const QString label = k < word.size() ? QStringLiteral("\"%1\"").arg(word.left(k + 1))
                                                      : QStringLiteral("cleared");
                report(QStringLiteral("  key %1 at %2 rows (%3 shown)").arg(label).arg(box.second).arg(shownPage[k]),
                       perStep[k], 1.5);
                if (shownPage[k] != shownFloor[k])
                    std::printf("    mismatch: the page lists %d, the floor %d\n", shownPage[k], shownFloor[k]);
            }
            report(QStringLiteral("search \"%1\" typed and cleared at %2 rows").arg(word).arg(box.second), whole, 1.5);
            std::printf("  per key and row: page %.0f ns, floor %.0f ns\n",
                        best(whole.subject) * 1e6 / box.second / steps, best(whole.floor) * 1e6 / box.second / steps);
        }

        // ---- mails announced to the shown Inbox, as a receiver announces them
        for (const auto& box : boxes) {
            if (!part("arrive"))
                break;
            for (const bool scattered : {false, true}) {
                double worst = 0, slowest = 0;
                int listed = 0;
                for (int r = 0; r < runs; ++r) {
                    page.select(box.first, folderTree::boxDrafts, 0);
                    page.select(box.first, folderTree::boxInbox, box.second);
                    // Newer than every listed mail, or spread over the box's two years.
                    const int n = 5000;
                    QVector<mail_message> fresh;
                    for (int j = 0; j < n; ++j) {
                        fresh << makeMail(j, scattered ? n : n * 2000, now.addSecs(scattered ? 0 : 3600), QString());
                        fresh.last().qstrMailID = QStringLiteral("new%1").arg(j);
                    }
                    // Announced from a thread of their own, a batch of 100 every
                    // 5 ms, as a receiver announces each batch it committed.
                    Announcer announcer(fresh, box.first);
                    QObject::connect(&announcer, &Announcer::signalUpdateMailList, page.form.get(),
                                     &MailInfoForm::slotUpdateMailList);
                    QElapsedTimer clock;
                    qint64 last = 0, longest = 0;
                    QTimer probe;
                    probe.setTimerType(Qt::PreciseTimer);
                    probe.setInterval(1);
                    QObject::connect(&probe, &QTimer::timeout, [&] {
                        const qint64 at = clock.nsecsElapsed();
                        longest = std::max(longest, at - last);
                        last = at;
                    });
                    clock.start();
                    probe.start();
                    announcer.start();
                    settle(page.view, [&] { return page.listed() == box.second + n; });
                    announcer.wait();
                    probe.stop();
                    worst = std::max(worst, longest / 1e6);
                    slowest = std::max(slowest, clock.nsecsElapsed() / 1e6);
                    listed = page.listed();
                }
                std::printf("%-46s longest event-loop gap %6.1f ms, all listed after %7.1f ms (worst of %d)  goal <= 50: %s\n",
                            qPrintable(QStringLiteral("5000 %1 mails into %2 rows (%3)")
                                           .arg(scattered ? "scattered" : "newest").arg(box.second).arg(listed)),
                            worst, slowest, runs, worst <= 50 ? "met" : "NOT met");
                std::fflush(stdout);
            }
        }

        // ---- removal of selected rows through the page
        for (const QString& mark : {kBlockMark, kScatterMark}) {
            if (!part("remove"))
                break;
            Floor rest;
            rest.open(kSmall);
            int removed = 0, left = 0;
            const Pair r = measure(runs, [&] {
                page.select(kLarge, folderTree::boxDrafts, 0);
                page.select(kLarge, folderTree::boxInbox, large);
                QItemSelection selection;
                const QAbstractItemModel* proxy = page.view->model();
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
                page.view->selectionModel()->select(selection,
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                settle(page.view, [] { return true; });
                const int before = page.listed();
                QElapsedTimer e;
                e.start();
                page.form->deleteTreeViewItemWithIndex({});
                settle(page.view, [] { return true; });
                const double ms = elapsedMs(e);
                left = page.listed();
                removed = before - left;
                return ms;
            }, [&] {
                rest.clear();
                QElapsedTimer e;
                e.start();
                rest.load(kLarge);
                settle(rest.view, [] { return true; });
                return elapsedMs(e);
            });
            report(QStringLiteral("remove %1 %2 rows of %3").arg(removed)
                       .arg(mark == kBlockMark ? "block" : "scattered").arg(removed + left),
                   r, 0);
        }
    }

    // ---- memory of the shown 100,000-row list, each side in its own process
    if (part("memory")) {
        writeAccountList({kLarge});
        QList<double> grown[2];
        for (int r = 0; r < runs; ++r) {
            for (int s = 0; s < 2; ++s) {
                const int side = (r % 2 == 0) ? s : 1 - s;
                QProcess child;
                child.start(QCoreApplication::applicationFilePath(),
                            {"--memory-child", side == 0 ? "page" : "floor", "--appdata", appDataPath, "--account",
                             kLarge, "--expect", QString::number(large)});
                child.waitForFinished(600000);
                const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
                if (f.size() != 3 || f.at(2) != "1") {
                    std::printf("memory child %s failed\n", side == 0 ? "page" : "floor");
                    continue;
                }
                grown[side] << (f.at(1).toLong() - f.at(0).toLong()) / 1024.0;
            }
        }
        if (!grown[0].isEmpty() && !grown[1].isEmpty()) {
            std::sort(grown[0].begin(), grown[0].end());
            std::sort(grown[1].begin(), grown[1].end());
            const double p = grown[0].at(grown[0].size() / 2), f = grown[1].at(grown[1].size() / 2);
            std::printf("RssAnon grown by %d rows shown: page %.1f MiB (%.0f B a row), floor %.1f MiB, ratio %.2f "
                        "(medians; page %.1f..%.1f, floor %.1f..%.1f)  goal <= 0.6: %s\n",
                        large, p, p * 1048576.0 / large, f, p / f, grown[0].first(), grown[0].last(),
                        grown[1].first(), grown[1].last(), p / f <= 0.6 ? "met" : "NOT met");
        }
    }
    return 0;
}

#include "bench_maillist.moc"
