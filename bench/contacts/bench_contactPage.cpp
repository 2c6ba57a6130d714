// Contacts page benchmark, run by hand (offscreen):
//
//   bench_contactPage [--contacts N] [--runs n] [--dir folder]
//
// A fixture store of N contacts (half of them with Chinese names) under a
// throw-away data folder (below --dir, default TMPDIR: a tmpfs and a disk
// folder give both). Two measurements against floors in the same run, the
// arms alternating from round to round, best of the rounds and the paired
// ratios with their spread:
//
//   load    the page's load of the account into its model, proxy and view
//           (the click on the account: the model emptied, the store read,
//           the letter groups built), until the view has laid out; against
//           the same store read and the same items (texts, roles, size
//           hints, fonts, backgrounds) built into a detached
//           QStandardItemModel and attached once to the same proxy and
//           view. Printed beside it: the stepped SELECT alone (no floor).
//   search  one keystroke in the search box, until the view has laid out;
//           against the same model, view and size hints under a plain
//           QSortFilterProxyModel with setFilterFixedString (Qt's own
//           filter, no letter rows). Printed beside it: a plain loop of the
//           same case-insensitive match over the same display texts.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QRandomGenerator>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

#include "contact/ContactInfoForm.h"
#include "contact/ContactSortFilterProxyModel.h"
#include "public/PinyinConverter.h"
#include "public/constants.h"
#include "public/fontSubstitutes.h"
#include "public/operateDB.h"

namespace {

// Used for the account list, the store and each contact's usermail, so that the click on the first
// account loads exactly these contacts.
const QString kAccount = QStringLiteral("bench.page@example.org");
QTextStream out(stdout);

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

// A fixed seed makes the contacts the same in each run with the same n. The local vector named out
// hides the output stream inside this function.
QVector<contact_info> makeContacts(int n)
{
    static const char* const first[] = {"Ann", "Bob", "Chris", "Dana", "Eve", "Frank", "Grace", "Hugo", "Ines", "Yuri"};
    static const char* const last[] = {"Lee", "Stone", "O'Neil", "Fox", "Park", "Ma", "Smith", "Berg"};
    static const char* const family[] = {"\xe7\x8e\x8b", "\xe6\x9d\x8e", "\xe5\xbc\xa0", "\xe5\x88\x98",
                                         "\xe9\x99\x88", "\xe6\x9d\xa8", "\xe8\xb5\xb5", "\xe9\xbb\x84"};
    static const char* const given[] = {"\xe4\xbc\x9f", "\xe8\x8a\xb3", "\xe5\xa8\x9c", "\xe6\x95\x8f",
                                        "\xe9\x9d\x99", "\xe4\xb8\xbd", "\xe5\xbc\xba", "\xe7\xa3\x8a"};
    QRandomGenerator rng(43);
    PinyinConverter pinyin;
    QVector<contact_info> out;
    for (int i = 0; i < n; ++i) {
        contact_info c;
        c.dataid = QString::number(500000 + i);
        if (i % 2 == 0)
            c.friendnickname = QString::fromUtf8(family[rng.bounded(8)]) + QString::fromUtf8(given[rng.bounded(8)]);
        else
            c.friendnickname = QString::fromLatin1(first[rng.bounded(10)]) + QLatin1Char(' ')
                               + QString::fromLatin1(last[rng.bounded(8)]);
        // Replaces the name drawn above, so the random sequence for later contacts is unaffected.
        // It hits indexes 0, 211, 422 and so on, 48 of the default 10000, and gives names that
        // begin with a digit.
        if (i % 211 == 0)
            c.friendnickname = QStringLiteral("%1 Office").arg(i);   // some under the others row
        c.friendmail = QStringLiteral("friend%1@example.com").arg(i);
        c.usermail = kAccount;
        // Computed after the last change to the name, so the stored pinyin belongs to the name
        // that is shown.
        c.friendnamepinyin = pinyin.getPinyin(c.friendnickname.toLower());
        out.append(c);
    }
    return out;
}

// The floor's items: the page's rows, built the same way.
QList<QStandardItem*> buildItems(const QVector<contact_info>& rows, int width, const QString& othersText)
{
    static const QLatin1String letters("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const QColor background(0xe5, 0xec, 0xef);
    // The items are created on the heap without an owner; the model takes them over once the
    // caller appends them.
    auto letterItem = [&](const QString& letter) {
        auto* item = new QStandardItem(letter);
        item->setSizeHint(QSize(width, 30));
        item->setBackground(background);
        item->setFont(QFont(QStringLiteral("Microsoft Yahei"), 12, 75));
        return item;
    };
    auto contactItem = [&](const contact_info& c) {
        // Name and address form one display text, so a search for part of an address finds the
        // contact too.
        auto* item = new QStandardItem(c.friendnickname + QLatin1Char('\n') + c.friendmail);
        item->setData(c.dataid, ContactInfoForm::dataIdRole);
        item->setSizeHint(QSize(width, 55));
        item->setBackground(background);
        item->setFont(QFont(QStringLiteral("Microsoft Yahei"), 10, 50));
        return item;
    };
    QList<QStandardItem*> items;
    QString last;
    QVector<const contact_info*> others;
    for (const contact_info& c : rows) {
        // Only the first letter of the pinyin decides the group. The check for an empty letter is
        // needed because contains() is true for an empty string, which would otherwise pass as a
        // letter.
        const QString letter = c.friendnamepinyin.left(1).toUpper();
        if (letter.isEmpty() || !letters.contains(letter)) {
            // Keeps pointers into rows rather than copies; they stay valid because rows is not
            // changed here and outlives this call.
            others.append(&c);
            continue;
        }
        // A heading is added whenever the letter changes, which relies on the rows arriving
        // grouped by letter. Pinyin "amy", "ann", "bob" gives A, amy, ann, B, bob; in the order
        // "amy", "bob", "ann" the A heading would appear twice.
        if (letter != last)
            items.append(letterItem(last = letter));
        items.append(contactItem(c));
    }
    // These contacts come last, in their original order, and the heading is left out when there
    // are none.
    if (!others.isEmpty()) {
        items.append(letterItem(othersText));
        for (const contact_info* c : qAsConst(others))
            items.append(contactItem(*c));
    }
    return items;
}

// One entry per round in each list, at the same index; ratios holds arm divided by floor of that
// round.
struct Series
{
    QVector<double> arm;
    QVector<double> floor;
    QVector<double> ratios;
};

// The list must hold at least one value, since the iterator is dereferenced unchecked; main
// guarantees this with its minimum of one round.
double best(const QVector<double>& v)
{
    return *std::min_element(v.cbegin(), v.cend());
}

// The best ratio divides two minima that may stem from different rounds; the paired ones compare
// arms of the same round. The median is element size/2 of the sorted copy: index 2 of 5, and the
// upper of the two middle values for an even count.
void report(const QString& what, const Series& s, const QString& extra)
{
    QVector<double> r = s.ratios;
    std::sort(r.begin(), r.end());
    out << QStringLiteral("%1: page %2 ms, floor %3 ms, best ratio %4 (paired: median %5, %6-%7)%8\n")
               .arg(what)
               .arg(best(s.arm), 0, 'f', 2)
               .arg(best(s.floor), 0, 'f', 2)
               .arg(best(s.arm) / best(s.floor), 0, 'f', 2)
               .arg(r.at(r.size() / 2), 0, 'f', 2)
               .arg(r.first(), 0, 'f', 2)
               .arg(r.last(), 0, 'f', 2)
               .arg(extra);
    out.flush();
}

// Measures only what work does before it returns. Anything it leaves for the event loop is not
// counted, which is why the timed blocks below force the layout themselves.
double timed(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption contactsOpt("contacts", "contacts in the store", "N", "10000");
    const QCommandLineOption runsOpt("runs", "rounds", "n", "5");
    const QCommandLineOption dirOpt("dir", "folder for the data", "folder", QDir::tempPath());
    parser.addOptions({contactsOpt, runsOpt, dirOpt});
    parser.process(app);
    const int n = parser.value(contactsOpt).toInt();
    const int runs = std::max(1, parser.value(runsOpt).toInt());

    QTemporaryDir data(QDir(parser.value(dirOpt)).filePath("tavix-bench-XXXXXX"));
    if (!data.isValid())
        return 2;
    // Set before the store and the page are created, so that both work in the throw-away folder.
    appDataPath = data.path();
    installDialogFontSubstitutes();
    qInstallMessageHandler(dropMessages);
    {
        // The scope around this object closes the file, and so flushes the account line, before
        // the store and the page are set up.
        QFile list(data.filePath("loginAccount.txt"));
        list.open(QIODevice::WriteOnly);
        list.write(kAccount.toUtf8() + "\n");
    }
    operateDB store;
    store.createAccountStore(kAccount, false);
    store.insertContactInfoListToLocalDB(kAccount, makeContacts(n), false);

    ContactInfoForm page;
    page.resize(1272, 662);
    page.show();
    // Handles the events the show has queued, so that the first display doesn't fall into the
    // first timed round and the view has its real width when buildItems asks for it.
    QCoreApplication::processEvents();
    // The widgets are found by object name and belong to the page. Renaming one in the form makes
    // findChild return null here.
    auto* view = page.findChild<QListView*>(QStringLiteral("listViewContactFormContactList"));
    auto* tree = page.findChild<QTreeWidget*>(QStringLiteral("treeWidgetContactFormMailAccount"));
    auto* search = page.findChild<QLineEdit*>(QStringLiteral("lineEditSearchContact"));
    ContactSortFilterProxyModel* proxy = page.listProxy();
    // Translated in the page's own context, so the floor's heading gets the text the page class
    // would get for the same key.
    const QString othersText = ContactInfoForm::tr("contact_list_others", "contactListOthers");
    out << QStringLiteral("contacts page, %1 contacts in %2, best of %3 rounds\n").arg(n).arg(data.path()).arg(runs);

    // ---- load
    Series load;
    QVector<double> select;
    for (int round = 0; round < runs; ++round) {
        const auto pageArm = [&] {
            return timed([&] {
                // Calls the slot directly with the first account, so no mouse handling is part of
                // the time.
                page.slotTreeWidgetContactFormMailAccountItemClicked(tree->topLevelItem(0), 0);
                // Lays out now instead of on a later event, which would fall outside the
                // measurement. The floor does the same.
                view->doItemsLayout();
            });
        };
        const auto floorArm = [&] {
            // Declared outside the timed block, so that neither its construction nor the deletion
            // of its items counts.
            QStandardItemModel detached(0, 1);
            const double ms = timed([&] {
                const QVector<contact_info> rows = operateDB().loadContactList(kAccount);
                // All rows go in while no proxy or view is attached, so nobody has to react to the
                // insertion; the cost of attaching comes once, with setSourceModel.
                detached.invisibleRootItem()->appendRows(buildItems(rows, view->width(), othersText));
                proxy->setSourceModel(&detached);
                view->doItemsLayout();
            });
            // Gives the proxy back the page's model before detached is destroyed at the end of
            // this lambda. It happens after the clock was read and is not part of the floor.
            proxy->setSourceModel(page.listModel());
            return ms;
        };
        double a = 0;
        double f = 0;
        if (round % 2 == 0) {
            a = pageArm();
            f = floorArm();
        } else {
            f = floorArm();
            a = pageArm();
        }
        load.arm << a;
        load.floor << f;
        load.ratios << a / f;
        int rows = 0;
        // The read alone, once per round after both arms. Its row count also shows whether the
        // store really holds the n contacts.
        select << timed([&] { rows = operateDB().loadContactList(kAccount).size(); });
        if (rows != n)
            out << "the store gave " << rows << " rows\n";
    }
    // Loads the account once more, so the row count in the report and the texts collected below
    // come from the page's own load, whichever arm ran last.
    page.slotTreeWidgetContactFormMailAccountItemClicked(tree->topLevelItem(0), 0);
    report(QStringLiteral("load"), load,
           QStringLiteral("; the stepped SELECT alone %1 ms; %2 rows shown")
               .arg(best(select), 0, 'f', 2)
               .arg(view->model()->rowCount()));

    // ---- one keystroke
    QStringList displayTexts;
    // Taken from the source model, so the letter headings are among the texts and can match as
    // well. The plain filter works on the same rows, so its count can be compared with the loop's.
    for (int r = 0; r < page.listModel()->rowCount(); ++r)
        displayTexts << page.listModel()->index(r, 0).data().toString();
    QSortFilterProxyModel plain;
    plain.setFilterCaseSensitivity(Qt::CaseInsensitive);
    plain.setFilterKeyColumn(0);
    plain.setSourceModel(page.listModel());
    // A wide and a narrow filter. Each address contains an "e", so the first keeps all contacts;
    // "friend12" keeps those whose number starts with 12, which is 111 of 10000: 12, 120 to 129
    // and 1200 to 1299.
    for (const QString& keystroke : {QStringLiteral("e"), QStringLiteral("friend12")}) {
        Series s;
        QVector<double> loop;
        int matches = 0;
        int shownPage = 0;
        int shownPlain = 0;
        for (int round = 0; round < runs; ++round) {
            const auto pageArm = [&] {
                // The floor arm leaves the view on the plain filter, so the page's proxy is put
                // back first. Clearing the box and laying out the full list also stay outside the
                // time; without the clearing, setText would bring the same text again and signal
                // no change.
                view->setModel(proxy);
                search->clear();
                view->doItemsLayout();
                const double ms = timed([&] {
                    // Sets the whole text in one step, so "friend12" counts as one change of the
                    // filter and not as eight.
                    search->setText(keystroke);
                    view->doItemsLayout();
                });
                shownPage = view->model()->rowCount();
                return ms;
            };
            const auto floorArm = [&] {
                // Starts from the unfiltered list already laid out, as the page arm does, so both
                // time the same transition.
                plain.setFilterFixedString(QString());
                view->setModel(&plain);
                view->doItemsLayout();
                const double ms = timed([&] {
                    plain.setFilterFixedString(keystroke);
                    view->doItemsLayout();
                });
                shownPlain = view->model()->rowCount();
                return ms;
            };
            double a = 0;
            double f = 0;
            if (round % 2 == 0) {
                a = pageArm();
                f = floorArm();
            } else {
                f = floorArm();
                a = pageArm();
            }
            s.arm << a;
            s.floor << f;
            s.ratios << a / f;
            // matches is reset on each pass, so it holds the count of one pass and not a sum over
            // the rounds.
            loop << timed([&] {
                matches = 0;
                for (const QString& t : qAsConst(displayTexts))
                    matches += t.contains(keystroke, Qt::CaseInsensitive);
            });
        }
        report(QStringLiteral("keystroke \"%1\"").arg(keystroke), s,
               QStringLiteral("; the match alone %1 ms; rows shown: page %2 (letters too), plain %3, matches %4")
                   .arg(best(loop), 0, 'f', 2)
                   .arg(shownPage)
                   .arg(shownPlain)
                   .arg(matches));
    }
    // plain is declared after page and therefore destroyed first, so the view is taken off it
    // while it still exists.
    view->setModel(proxy);
    return 0;
}
