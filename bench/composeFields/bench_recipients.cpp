// The compose window's recipient fields, offscreen:
//  - a sender switch to an account with 1,000 and 10,000 contacts (the
//    completion model refilled) against the same contact SELECT plus one
//    QStringListModel::setStringList;
//  - adding 500 picker entries to the To field against inserting the same
//    500 chips directly with one height pass at the end.
// Runs alternate, best of n each, with the paired ratios' spread.
//
//   QT_QPA_PLATFORM=offscreen bench_recipients [--runs n] [--dir folder]

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

#include "common/editorSurfaces.h"
#include "mail/compose/WriteMail.h"
#include "mail/compose/WriteMailAddressItem.h"
#include "mail/compose/editorSurface.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"

namespace {

QTextStream out(stdout);

// Drops Qt's debug and info output, so that only warnings and worse appear on stderr beside the
// results.
void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        fprintf(stderr, "%s\n", qPrintable(msg));
}

void fillContacts(const QString& account, int n)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(operateDB::storeFilePath(account));
        db.open();
        // One transaction around all rows, since SQLite would otherwise commit each insert on its
        // own, which is very slow for 10,000 contacts.
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO contactInfoTable (dataid, important, friendnickname, friendmail, "
                                 "usermail, portrait, friendnamepinyin) VALUES (?, 0, ?, ?, ?, '', '')"));
        for (int i = 0; i < n; ++i) {
            q.addBindValue(QString::number(i));
            q.addBindValue(QStringLiteral("Contact %1").arg(i));
            q.addBindValue(QStringLiteral("contact.%1@example.org").arg(i));
            q.addBindValue(account);
            q.exec();
        }
        db.commit();
        db.close();
    }
    // The connection may be removed only after the database handle and the query are gone, which
    // is why they live in the inner block.
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

double seconds(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

// Pairs the two lists by run, so both need the same length and at least one entry. With ours 6 and
// 4 and peer 3 and 4, the paired ratios are 2 and 1, while best/best is 4/3, or 1.33. For an even
// number of runs the median shown is the upper of the middle two.
void report(const QString& what, const QList<double>& ours, const QList<double>& peer)
{
    QList<double> ratios;
    for (int i = 0; i < ours.size(); ++i)
        ratios << ours.at(i) / peer.at(i);
    std::sort(ratios.begin(), ratios.end());
    const double bestOurs = *std::min_element(ours.begin(), ours.end());
    const double bestPeer = *std::min_element(peer.begin(), peer.end());
    out << what << ": ours " << QString::number(bestOurs * 1000, 'f', 2) << " ms, peer "
        << QString::number(bestPeer * 1000, 'f', 2) << " ms, best/best " << QString::number(bestOurs / bestPeer, 'f', 2)
        << "x, paired " << QString::number(ratios.first(), 'f', 2) << ".." << QString::number(ratios.last(), 'f', 2)
        << "x (median " << QString::number(ratios.at(ratios.size() / 2), 'f', 2) << "x)\n";
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which picks the platform plugin. A value
    // from the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    qInstallMessageHandler(quietHandler);
    QCommandLineParser parser;
    parser.addOption({"runs", "runs of each side, alternating (default 5)", "n", "5"});
    parser.addOption({"dir", "data folder (default a temporary one)", "folder"});
    parser.process(app);
    const int runs = std::max(1, parser.value("runs").toInt());
    QTemporaryDir tmp;
    // The temporary folder is deleted when main returns; a folder given with --dir stays, with its
    // stores.
    appDataPath = parser.isSet("dir") ? parser.value("dir") : tmp.path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    out << "data folder " << appDataPath << "\n";

    // Set before the first WriteMail is created, so that the windows get this surface as their
    // editor.
    EditorSurface::setFactoryForTests([](QWidget* parent) { return new QuietSurface(parent); });

    for (int n : {1000, 10000}) {
        const QString a = QStringLiteral("a%1@example.org").arg(n);
        const QString b = QStringLiteral("b%1@example.org").arg(n);
        QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
        // Opening for writing truncates the file, so it lists just the two accounts of the current
        // size.
        list.open(QIODevice::WriteOnly);
        for (const QString& acc : {a, b}) {
            list.write(acc.toUtf8() + "\r\n");
            operateDB::releaseThreadConnection(acc);
            // With --dir a store from an earlier run may still be there; removing it keeps the
            // contact count at exactly n.
            QFile::remove(operateDB::storeFilePath(acc));
            operateDB().createAccountStore(acc, false);
            fillContacts(acc, n);
            setAccountKeyData(acc, {QStringLiteral("private"), QStringLiteral("public")}, {});
        }
        list.close();
        auto* w = new WriteMail(QSqlRecord(), 0, QString(), a);
        QStringListModel peerModel;
        QList<double> ours, peer;
        // The window opens on account a, so the first switch goes to b and each later one back
        // again. Every run is thus a real change of account, and the peer reads the contacts of
        // the same target.
        bool toB = true;
        for (int r = 0; r < runs; ++r) {
            const QString target = toB ? b : a;
            toB = !toB;
            ours << seconds([&] { w->slotComboBoxNewMessageSenderTextChanged(target); });
            peer << seconds([&] { peerModel.setStringList(operateDB().getContactAddressList(target)); });
        }
        report(QStringLiteral("sender switch, %1 contacts").arg(n), ours, peer);
        delete w;
    }

    // 500 picker entries into the To field.
    {
        // Uses the account whose store the loop above filled with 1,000 contacts.
        const QString a = QStringLiteral("a1000@example.org");
        auto* w = new WriteMail(QSqlRecord(), 0, QString(), a);
        w->resize(1020, 700);
        w->show();
        QListWidget* to = w->findChild<QListWidget*>(QStringLiteral("listWidgetReceiver"));
        QStringList entries;
        for (int i = 0; i < 500; ++i)
            entries << QStringLiteral("Contact %1<contact.%1@example.org>").arg(i);
        const QString picked = entries.join(QLatin1Char(';')) + QLatin1Char(';');
        // Takes rows from the front and leaves the last one, before which the peer inserts its
        // chips. takeItem gives up ownership, so the row has to be deleted here.
        auto clear = [to] {
            while (to->count() > 1)
                delete to->takeItem(0);
        };
        QList<double> ours, peer;
        for (int r = 0; r < runs; ++r) {
            clear();
            ours << seconds([&] { w->addReceiverAddresses(picked); });
            // A different count would make the comparison uneven, so it is reported, but the run
            // still counts.
            if (WriteMail::getAddressesOfList(to).size() != 500)
                out << "ours added " << WriteMail::getAddressesOfList(to).size() << " chips\n";
            // The peer starts from the same emptied field as our side did.
            clear();
            peer << seconds([&] {
                for (const QString& e : entries) {
                    auto* row = new QListWidgetItem(e);
                    row->setWhatsThis(e);
                    to->insertItem(to->count() - 1, row);
                    auto* chip = new WriteMailAddressItem(e);
                    row->setSizeHint(chip->sizeHint());
                    to->setItemWidget(row, chip);
                }
                // The single height pass, after all chips are in. The integer division gives the
                // rows needed beyond a partly filled one: at a width of 800, a sum of 1,500 gives
                // 1 and a height of 30, while 1,600 gives 2 and a height of 90.
                int sum = 0;
                for (int i = 0; i < to->count(); ++i)
                    sum += to->item(i)->sizeHint().width();
                to->setFixedHeight(sum / std::max(1, to->viewport()->width()) > 1 ? 90 : 30);
            });
        }
        report(QStringLiteral("500 picker entries"), ours, peer);
        delete w;
    }
    return 0;
}
