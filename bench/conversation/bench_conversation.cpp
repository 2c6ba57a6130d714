// The conversation view showing a conversation (selection, generation of
// the three files and the page load until every body frame is in) against
// the floor: the same generated page, already on disk, loaded into a fresh
// web view with the same page class. Runs alternate; best of n and the
// paired ratios with their spread. Goal: at most 1.5 times the floor.
//
// Hostile shapes: mails of 1, 10 and 100 thousand elements (paragraphs,
// closed nesting, never-closed nesting), cleaned alone (time per element,
// flat from 1,000 to 100,000) and shown in the view, against the same view
// showing the bodies without the cleaner, runs alternating. Goal: the
// cleaned page at most 2 times the uncleaned one at each size.
//
// xvfb-run -a bench_conversation [--runs n] [--dir folder] [--only plain|hostile]
#include "mail/message/htmlCleaner.h"
#include "mail/reading/MailChatForm.h"
#include "mail/reading/conversationPage.h"
#include "mail/reading/conversationWebPage.h"
#include "public/constants.h"
#include "public/operateDB.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>

namespace {
// The account of both the store and the conversations, so the ids passed to the form are looked up
// where writeStore put them.
const QString account = QStringLiteral("bench@example.org");

// Runs the event loop while it waits, because page loads and script answers arrive as events; a
// plain sleep would never see them. It gives up after 120 seconds and doesn't tell the caller
// which of the two happened.
void waitFor(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Ready: the page's script ran and every body frame has its document.
void waitReady(QWebEnginePage* page)
{
    // Checked first, because before the script has run there may be no body frames, and every() is
    // true for an empty list. The question about the frames would then be answered too early.
    waitFor([page] { return page->title() == QLatin1String("conversation-ready"); });
    bool ready = false;
    while (!ready) {
        // A fresh flag for each question: runJavaScript returns at once and the answer comes later
        // through the callback, so the loop waits for it before it looks at ready or asks again.
        bool answered = false;
        page->runJavaScript(QStringLiteral("Array.prototype.every.call(document.querySelectorAll('.mailBody'), "
                                           "function (f) { return f.contentDocument && "
                                           "f.contentDocument.readyState === 'complete' && f.contentDocument.body; })"),
                            [&](const QVariant& v) {
                                ready = v.toBool();
                                answered = true;
                            });
        waitFor([&] { return answered; });
    }
}

// Adds whole paragraphs until the size is reached, so the result may run slightly over. The text
// is plain ASCII, so characters equal UTF-8 bytes. The seed keeps the line numbers of different
// mails apart: seed 2 starts at 200000, seed 3 at 300000.
QString html(int bytes, int seed)
{
    QString out;
    const QString para = QStringLiteral("<p>Line %1 of the quarterly report, with <b>figures</b> and a "
                                        "<a href=\"https://example.com/r/%1\">link</a>.</p>\n");
    for (int i = 0; out.size() < bytes; ++i)
        out += para.arg(seed * 100000 + i);
    return out;
}

void writeStore(const QList<QPair<QString, QString>>& mails)
{
    // This thread's connection is given up before the file is removed, so that the next use
    // doesn't go on with the deleted database.
    operateDB::releaseThreadConnection(account);
    QFile::remove(operateDB::storeFilePath(account));
    operateDB().createAccountStore(account, false);
    {
        // The handle and the queries live in this inner scope, because removeDatabase below
        // expects that nothing uses the connection any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(operateDB::storeFilePath(account));
        db.open();
        // One transaction for all the mails; otherwise each INSERT would be committed separately.
        db.transaction();
        int n = 0;
        for (const auto& m : mails) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO mailInfoTable (mailid, date, subject, sendernick, sendercomplete, "
                                     "receiver, content, boxtype, readflag) VALUES (?, ?, 'Report', 'Bo', "
                                     "'Bo <bo@example.com>', 'bench@example.org', ?, 'INBOX', 1)"));
            q.addBindValue(m.first);
            // One minute between mails, moving to the next day after 60, which gives distinct,
            // rising times: mail 0 gets day 10 and minute 00, mail 75 gets day 11 and minute 15.
            q.addBindValue(QStringLiteral("2024-03-%1(Mon) 10:%2:00").arg(10 + n / 60).arg(n % 60, 2, 10, QLatin1Char('0')));
            q.addBindValue(m.second);
            q.exec();
            ++n;
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
}

// Both times in microseconds, from the same run.
struct Pair {
    qint64 view = 0, floor = 0;
};

// The view always goes first, because the floor loads the files the view has just generated. Each
// half has its own scope, so the form and its web view are gone before the floor's view is
// created.
Pair runOnce(const QStringList& ids, const QString& floorFolder)
{
    Pair p;
    {
        MailChatForm form;
        form.resize(900, 900);
        form.show();
        // Started after the window is shown, so building the form is not counted; the floor's
        // timer starts at the same point.
        QElapsedTimer t;
        t.start();
        form.loadMailConversation(account, ids);
        waitReady(form.webView()->page());
        p.view = t.nsecsElapsed() / 1000;
        // Keep the generated page for the floor.
        QDir(floorFolder).removeRecursively();
        QDir().mkpath(floorFolder);
        // Must happen while form is alive, since it is asked for its folder. The target was
        // emptied beforehand because QFile::copy doesn't overwrite, and a page of an earlier run
        // would stay.
        for (const QString& f : QDir(form.generatedFolder()).entryList(QDir::Files))
            QFile::copy(form.generatedFolder() + '/' + f, floorFolder + '/' + f);
    }
    {
        QWebEngineView view;
        auto* page = new ConversationWebPage(&view);
        view.setPage(page);
        view.resize(900, 900);
        view.show();
        const QUrl url = QUrl::fromLocalFile(floorFolder + QStringLiteral("/detailed.html"));
        // Tells the page its address before the load starts, so the page class already knows it
        // when the first request comes.
        page->setPageUrl(url);
        QElapsedTimer t;
        t.start();
        view.load(url);
        waitReady(page);
        p.floor = t.nsecsElapsed() / 1000;
    }
    return p;
}

void measure(const char* name, const QStringList& ids, int runs)
{
    const QString floorFolder = appDataPath + QStringLiteral("/floor");
    // The result is thrown away; it keeps one-time start-up costs out of the measured runs.
    runOnce(ids, floorFolder); // warm-up
    QList<Pair> pairs;
    for (int i = 0; i < runs; ++i)
        pairs << runOnce(ids, floorFolder);
    qint64 bestView = pairs.first().view, bestFloor = pairs.first().floor;
    QList<double> ratios;
    for (const Pair& p : pairs) {
        bestView = std::min(bestView, p.view);
        bestFloor = std::min(bestFloor, p.floor);
        // Both times of one ratio come from the same run, so a slow phase of the machine tends to
        // affect both sides. The printed best ratio divides the two minima, which may come from
        // different runs.
        ratios << double(p.view) / double(p.floor);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-22s view %8.1f ms  floor %8.1f ms  best ratio %.2f  paired ratios %.2f..%.2f (median %.2f)\n",
                name, bestView / 1000.0, bestFloor / 1000.0, double(bestView) / double(bestFloor), ratios.first(),
                ratios.last(), ratios.at(ratios.size() / 2));
}
// Reserves the full size first, so that appending 100,000 units doesn't reallocate on the way.
QString repeated(const QString& unit, int times)
{
    QString out;
    out.reserve(unit.size() * times);
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// make is a plain function pointer, so the lambdas in the table can't capture anything and get the
// element count as their argument.
struct Shape {
    const char* name;
    QString (*make)(int elements);
};

// Each shape yields n elements. A paragraph unit holds two, the p and the b, hence n / 2: 1000
// elements are 500 units. The nested shapes open one div per element; only the closed one adds the
// n end tags.
const Shape shapes[] = {
    {"paragraphs", [](int n) { return repeated(QStringLiteral("<p>text <b>x</b></p>"), n / 2); }},
    {"nested, closed",
     [](int n) { return repeated(QStringLiteral("<div>"), n) + QStringLiteral("x") + repeated(QStringLiteral("</div>"), n); }},
    {"nested, unclosed", [](int n) { return repeated(QStringLiteral("<div>x"), n); }},
};

// The cleaner is a setting shared by the whole process and is set on each call, so the order of
// the calls doesn't matter. The function that returns its input unchanged gives the "as stored"
// arm. Setting it comes before the timer, and so does building the form.
qint64 showOnce(const QString& id, bool cleaned)
{
    if (cleaned)
        conversationPage::setBodyCleanerForTests({});
    else
        conversationPage::setBodyCleanerForTests([](const QString& html) { return html; });
    MailChatForm form;
    form.resize(900, 900);
    form.show();
    QElapsedTimer t;
    t.start();
    form.loadMailConversation(account, {id});
    waitReady(form.webView()->page());
    return t.nsecsElapsed() / 1000;
}

void measureHostile(int runs)
{
    const int sizes[] = {1000, 10000, 100000};
    QList<QPair<QString, QString>> mails;
    for (const Shape& shape : shapes) {
        for (int n : sizes)
            mails << qMakePair(QStringLiteral("%1-%2").arg(QLatin1String(shape.name)).arg(n), shape.make(n));
    }
    writeStore(mails);
    std::printf("\n%-18s %8s %10s %9s %11s %11s %6s %17s\n", "shape", "elements", "clean ms", "ns/elem",
                "cleaned ms", "as stored", "best", "paired (median)");
    // Counts through mails in the order they were added, shape by shape and size by size. Both
    // pairs of loops have to keep the same order, or a row would be printed under the wrong name.
    int k = 0;
    for (const Shape& shape : shapes) {
        for (int n : sizes) {
            const auto& mail = mails.at(k++);
            // The cleaner alone, best of the runs.
            qint64 clean = -1;
            for (int r = 0; r < runs; ++r) {
                QElapsedTimer t;
                t.start();
                const QString out = htmlCleaner::clean(mail.second);
                const qint64 us = t.nsecsElapsed() / 1000;
                // -1 stands for "no value yet", so the first run is taken as it is.
                clean = clean < 0 ? us : std::min(clean, us);
                Q_UNUSED(out);
            }
            // Each arm is shown once unmeasured for each mail, so neither one bears the first-use
            // costs alone.
            showOnce(mail.first, true); // warm-up
            showOnce(mail.first, false);
            qint64 bestCleaned = -1, bestStored = -1;
            QList<double> ratios;
            for (int r = 0; r < runs; ++r) {
                const qint64 c = showOnce(mail.first, true);
                const qint64 u = showOnce(mail.first, false);
                bestCleaned = bestCleaned < 0 ? c : std::min(bestCleaned, c);
                bestStored = bestStored < 0 ? u : std::min(bestStored, u);
                ratios << double(c) / double(u);
            }
            std::sort(ratios.begin(), ratios.end());
            // clean is in microseconds, so times 1000 and divided by n gives nanoseconds per
            // element: 5000 at 10,000 elements prints 500.
            std::printf("%-18s %8d %10.2f %9.0f %11.1f %11.1f %6.2f %5.2f..%.2f (%.2f)\n", shape.name, n,
                        clean / 1000.0, clean * 1000.0 / n, bestCleaned / 1000.0, bestStored / 1000.0,
                        double(bestCleaned) / double(bestStored), ratios.first(), ratios.last(),
                        ratios.at(ratios.size() / 2));
            // Shows each line as soon as it is measured, even when stdout is a pipe or a file and
            // would be buffered.
            std::fflush(stdout);
        }
    }
    // Removes the pass-through the last showOnce left in the shared setting.
    conversationPage::setBodyCleanerForTests({});
}
} // namespace

int main(int argc, char* argv[])
{
    // Qt WebEngine needs shared OpenGL contexts, and the attribute only takes effect when set
    // before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    int runs = 5;
    QString base, only;
    // The bound i + 1 < argc means an option always has a value after it; a last option without
    // one is ignored, as are unknown words.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--runs") == 0)
            runs = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (qstrcmp(argv[i], "--dir") == 0)
            base = QString::fromLocal8Bit(argv[++i]);
        else if (qstrcmp(argv[i], "--only") == 0)
            only = QString::fromLocal8Bit(argv[++i]);
    }
    QTemporaryDir data(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench-conv-XXXXXX")
                                      : base + QStringLiteral("/bench-conv-XXXXXX"));
    appDataPath = data.path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    QDir().mkpath(appDataPath + QStringLiteral("/template/emd"));
    // The data folder is new and empty, so the page templates are copied in from the build's
    // output folder before a conversation is generated.
    for (const char* f : {"dataSource.js", "mainSource.js", "detailedSource.html"})
        QFile::copy(QStringLiteral(TAVIX_BIN_DIR "/template/emd/") + QLatin1String(f),
                    appDataPath + QStringLiteral("/template/emd/") + QLatin1String(f));

    std::printf("data folder %s, %d runs\n", qPrintable(appDataPath), runs);
    // Each part is skipped only when the other is named, so no --only, or an unknown word, runs
    // both.
    if (only != QLatin1String("hostile")) {
        QList<QPair<QString, QString>> mails;
        QStringList fifty;
        for (int i = 0; i < 50; ++i) {
            // 50 mails of 20 KB each make up the 1 MB of the first case.
            mails << qMakePair(QStringLiteral("INBOX-uid-%1").arg(i), html(20 * 1024, i));
            fifty << mails.last().first;
        }
        // Stored beside the fifty but not in their id list, so it is shown only as a conversation
        // of its own.
        mails << qMakePair(QStringLiteral("INBOX-uid-big"), html(5 * 1024 * 1024, 99));
        writeStore(mails);
        measure("50 mails, 1 MB", fifty, runs);
        measure("1 mail, 5 MB", {QStringLiteral("INBOX-uid-big")}, runs);
    }
    // Comes last because measureHostile writes a new store and thereby removes the mails of the
    // plain cases.
    if (only != QLatin1String("plain"))
        measureHostile(runs);
    return 0;
}
