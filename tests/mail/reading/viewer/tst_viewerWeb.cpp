// The picture preview and the single-mail window with the real web engine
// (on a virtual X display): the tab of the clicked file is selected and its
// picture shown, by path; the page gets the file's URL fully encoded and
// escaped, so pictures with quotes, '#' or '%' in their names load; Save As
// copies the shown picture through the dialog seam; and closing a window
// whose view still has a running worker does not wait for it.
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QTabBar>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include "mail/reading/AttachmentDisplay.h"
#include "mail/reading/MailChatForm.h"
#include "mail/reading/ViewMail.h"
#include "mail/shared/workerKeeper.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/installPaths.h"
#include "public/operateDB.h"

namespace {
// Upper bound for one script reply as well as for the polling of a picture. The polling calls the
// script wait from inside its own wait, so a page that never answers can take longer than this one
// limit.
constexpr int pageWaitMs = 60000;

// The path comes back only when the PNG was written; a failed save gives an empty string, which
// initTestCase() turns into a failure. The result of mkpath() needs no check, since saving into a
// folder that doesn't exist fails too.
QString picture(const QString& folder, const QString& name, const QColor& colour, int w = 40, int h = 30)
{
    QDir().mkpath(folder);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = folder + QLatin1Char('/') + name;
    return image.save(path, "PNG") ? path : QString();
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Blocks in run() until a permit is released, so a test decides when the thread ends and can look
// at it while it is still running.
class StalledWorker : public QThread
{
public:
    using QThread::QThread;
    QSemaphore release;
    // The permit must come before wait(), or the wait lasts until run() times out. It also counts
    // when run() has not reached its acquire yet. The wait keeps the semaphore alive while run()
    // uses it, and destroying a running QThread would abort the program.
    ~StalledWorker() override
    {
        release.release();
        wait();
    }

protected:
    // The 30 second limit ends the thread even if a failed check leaves the test before its
    // release.
    void run() override { release.tryAcquire(1, 30000); }
};
} // namespace

class tst_ViewerWeb : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_download;
    // Full paths, filled in by initTestCase(). Qt Test runs that before the _data functions, so
    // the rows can use them.
    QString m_photo, m_chart, m_olderPhoto, m_odd;
    // The current test's reply to a dialog. The tests store lambdas that capture their locals by
    // reference, so init() clears it before the next test can open a dialog.
    std::function<int(QDialog*)> m_answer;

    // Makes the asynchronous runJavaScript() synchronous by running the event loop until the
    // callback has set the flag. A timeout gives an invalid QVariant, which toInt() reads as 0.
    QVariant evaluate(QWebEnginePage* page, const QString& script)
    {
        QVariant out;
        bool done = false;
        page->runJavaScript(script, [&](const QVariant& v) {
            out = v;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, pageWaitMs))
            return QVariant();
        return out;
    }

    // Waits until the preview's page shows a decoded picture of this width
    // (the pictures of the fixture differ in width); the width last seen.
    int shownPictureWidth(AttachmentDisplay* d, int expected)
    {
        int width = -1;
        const bool shown = QTest::qWaitFor([&] {
            // The script gives -1 while the page has no image or is still loading it, and a
            // picture that fails to decode has a natural width of 0. Neither matches a fixture
            // width.
            width = evaluate(d->webView()->page(),
                             QStringLiteral("document.images.length && document.images[0].complete ? "
                                            "document.images[0].naturalWidth : -1")).toInt();
            return width == expected;
        }, pageWaitMs);
        // The outcome of the wait is dropped because callers compare the returned width, so a
        // failure reports the width really seen.
        Q_UNUSED(shown)
        return width;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        appDataPath = m_dir.path();
        // QFile::copy() does not create folders, so the template folder has to exist before the
        // copy below.
        QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
        QDir(appDataPath).mkpath(QStringLiteral("template"));
        QVERIFY(QFile::copy(installPath(QStringLiteral("template/jzxs.html")), appDataPath + "/template/jzxs.html"));
        QResource::registerResource(installPath(QStringLiteral("image.dll")));
        m_download = appDataPath + QStringLiteral("/Download");
        // The widths 41, 52, 63 and 17 tell the pictures apart in the page. The first and third
        // differ in path but share the tab name photo.png.
        m_photo = picture(m_download, "0123456789abcdef-a-photo.png", Qt::red, 41, 31);
        m_chart = picture(m_download, "fedcba9876543210-a-chart-a-q3.png", Qt::blue, 52, 20);
        // A picture of the same name stored for an older mail.
        m_olderPhoto = picture(m_download + "/older", "0011223344556677-a-photo.png", Qt::green, 63, 12);
        m_odd = picture(m_download + "/it's #1 \"x\" 100%", "a&b <c>.png", Qt::yellow, 17, 9);
        for (const QString& p : {m_photo, m_chart, m_olderPhoto, m_odd})
            QVERIFY(!p.isEmpty());
        // A dialog that a test did not prepare for is rejected instead of blocking the run.
        DialogRunner::setAnswerer([this](QDialog* d) { return m_answer ? m_answer(d) : int(QDialog::Rejected); });
    }
    void cleanupTestCase() { DialogRunner::setAnswerer({}); }
    void init() { m_answer = nullptr; }

    void tabNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("stored attachment") << "/d/Download/0123456789abcdef-a-photo.png" << "photo.png";
        // Only the leading part up to the first "-a-" goes: 0123456789abcdef-a-my-a-pic.png
        // becomes my-a-pic.png.
        QTest::newRow("-a- in the own name stays") << "/d/0123456789abcdef-a-my-a-pic.png" << "my-a-pic.png";
        QTest::newRow("plain file") << "/home/u/pic.png" << "pic.png";
        QTest::newRow("backslashes") << "C:\\pics\\pic.png" << "pic.png";
        QTest::newRow("bare name") << "pic.png" << "pic.png";
    }
    void tabNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(AttachmentDisplay::tabNameOf(path), name);
    }

    // Every "%1" gets the encoded URL, and nothing in it can end the
    // attribute or start markup.
    void pageCarriesAnEscapedFileUrl()
    {
        const QString page = AttachmentDisplay::pageFor(QStringLiteral("<img src=\"%1\"><a title='%1'>"), m_odd);
        const QString url = QString::fromLatin1(QUrl::fromLocalFile(m_odd).toEncoded(QUrl::FullyEncoded));
        // Full encoding leaves the apostrophe and the ampersand as they are, so these two depend
        // on the HTML escaping checked below.
        QVERIFY(!url.contains('"') && !url.contains('#') && !url.contains(' '));
        QCOMPARE(page.count(QStringLiteral("src=\"")), 1);
        QVERIFY(page.startsWith(QStringLiteral("<img src=\"file:///")));
        QVERIFY(!page.contains(QStringLiteral("%1")));
        QVERIFY(!page.contains(QStringLiteral("it's")));
        QVERIFY(!page.contains(QStringLiteral("<c>")));
        // Section 1 between double quotes is the src value. Undoing the HTML escapes and then the
        // URL encoding must give back the exact path.
        QCOMPARE(QUrl::fromEncoded(page.section('"', 1, 1).replace("&amp;", "&").replace("&#39;", "'").toLatin1()).toLocalFile(),
                 m_odd);
    }

    void selectsTheClickedFile_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("shown");        // file index shown, -1 none
        QTest::addColumn<int>("tabMarked");    // the tab bar's current tab
        QTest::addColumn<bool>("tabsVisible");
        QTest::newRow("clicked file in the list") << QStringList{m_photo, m_chart} << m_chart << 1 << 1 << true;
        // The older picture has the same tab name as tab 0, so matching by name would show the
        // wrong file. Nothing is shown, yet the bar still marks tab 0.
        QTest::newRow("a file of an older mail") << QStringList{m_photo, m_chart} << m_olderPhoto << -1 << 0 << true;
        QTest::newRow("same name twice, the later")
            << QStringList{m_olderPhoto, m_chart, m_photo} << m_photo << 2 << 2 << true;
        QTest::newRow("same name twice, the earlier")
            << QStringList{m_olderPhoto, m_chart, m_photo} << m_olderPhoto << 0 << 0 << true;
        QTest::newRow("one file: no tab bar") << QStringList{m_odd} << m_odd << 0 << 0 << false;
        QTest::newRow("no files") << QStringList{} << m_photo << -1 << -1 << false;
    }
    void selectsTheClickedFile()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, current);
        QFETCH(int, shown);
        QFETCH(int, tabMarked);
        QFETCH(bool, tabsVisible);
        QPointer<AttachmentDisplay> d = new AttachmentDisplay(files, current);
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        QTabBar* bar = d->findChild<QTabBar*>("tabBar");
        QCOMPARE(bar->count(), files.size());
        QCOMPARE(d->currentIndex(), tabMarked);
        QCOMPARE(bar->isVisible(), tabsVisible);
        if (shown < 0) {
            QCOMPARE(d->headerText(), QStringLiteral("Attachment"));
            QVERIFY(d->shownPage().isEmpty());
        } else {
            QCOMPARE(d->headerText(), AttachmentDisplay::tabNameOf(files.at(shown)));
            QCOMPARE(shownPictureWidth(d, QImage(files.at(shown)).width()), QImage(files.at(shown)).width());
        }
        // A click on another tab shows that picture.
        if (files.size() > 1) {
            // Picks a valid tab other than the shown one: 1 gives 0, while 0, 2 and -1 give 1.
            const int other = shown == 1 ? 0 : 1;
            bar->setCurrentIndex(other);
            // Setting the index from code does not emit tabBarClicked, so the slot is called
            // directly.
            d->slotTabBarClicked(other);
            QCOMPARE(d->headerText(), AttachmentDisplay::tabNameOf(files.at(other)));
            QCOMPARE(shownPictureWidth(d, QImage(files.at(other)).width()), QImage(files.at(other)).width());
        }
        d->findChild<QPushButton*>("pushButtonClose")->click();
        QTRY_VERIFY(d.isNull());
    }

    void saveAsCopiesTheShownPicture()
    {
        QTemporaryDir target;
        const QString chosen = target.path() + QStringLiteral("/kept.png");
        // The target exists beforehand, so the save also has to replace old content.
        QFile old(chosen);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older content");
        old.close();
        QPointer<AttachmentDisplay> d = new AttachmentDisplay({m_photo, m_chart}, m_photo);
        d->show();
        bar(d)->setCurrentIndex(1);
        d->slotTabBarClicked(1);
        QString proposed;
        int asked = 0;
        m_answer = [&](QDialog* dialog) {
            ++asked;
            auto* fd = qobject_cast<QFileDialog*>(dialog);
            if (!fd)
                return int(QDialog::Rejected);
            proposed = QFileInfo(fd->selectedFiles().value(0)).fileName();
            // With a wrong parent or mode the dialog is rejected, nothing is copied, and the byte
            // comparison fails.
            if (fd->parentWidget() != d || fd->acceptMode() != QFileDialog::AcceptSave)
                return int(QDialog::Rejected);
            fd->selectFile(chosen);
            return int(QDialog::Accepted);
        };
        d->slotPushButtonSaveAs();
        QCOMPARE(asked, 1);
        QCOMPARE(proposed, QStringLiteral("chart-a-q3.png"));
        QCOMPARE(bytesOf(chosen), bytesOf(m_chart));

        // Cancel copies nothing.
        m_answer = [&](QDialog*) {
            ++asked;
            return int(QDialog::Rejected);
        };
        // Switching to the other picture makes a copy after Cancel visible, since the target would
        // then no longer equal the chart.
        bar(d)->setCurrentIndex(0);
        d->slotTabBarClicked(0);
        d->slotPushButtonSaveAs();
        QCOMPARE(asked, 2);
        QCOMPARE(bytesOf(chosen), bytesOf(m_chart));
        d->close();
        QTRY_VERIFY(d.isNull());

        // Nothing shown: nothing asked.
        QPointer<AttachmentDisplay> empty = new AttachmentDisplay({}, QString());
        empty->slotPushButtonSaveAs();
        QCOMPARE(asked, 2);
        // This window was never shown or closed, so the test deletes it itself.
        delete empty.data();
    }

    // The window's end hands a running worker of its view to the keeper
    // instead of waiting for it.
    void closingDoesNotWaitForTheViewsWorkers()
    {
        const QString account = QStringLiteral("wera@viewer.test");
        QVERIFY(operateDB().createAccountStore(account, false));
        QPointer<ViewMail> v = new ViewMail({"INBOX-uid-1"}, account, QStringLiteral("INBOX"));
        auto* pane = qobject_cast<MailChatForm*>(v->conversationPane());
        QVERIFY(pane);
        QCOMPARE(pane->mailIds(), QStringList{"INBOX-uid-1"});
        // As a child of the pane the worker would be destroyed with it, unless it is taken over
        // first.
        auto* worker = new StalledWorker(pane);
        worker->start();
        QPointer<StalledWorker> guard(worker);
        // The keeper is shared by the whole process, so the test compares against the count before
        // closing.
        const int held = WorkerKeeper::instance().count();
        v->show();
        v->close();
        QTRY_VERIFY(v.isNull());
        QVERIFY(guard);
        // Had closing waited, the worker would have run into its time limit and be finished by
        // now.
        QVERIFY(guard->isRunning());
        QCOMPARE(WorkerKeeper::instance().count(), held + 1);
        guard->release.release();
        QTRY_VERIFY(guard.isNull());
        // Checked without a further wait: the keeper's entry must be gone once the worker is
        // destroyed.
        QCOMPARE(WorkerKeeper::instance().count(), held);
    }

private:
    static QTabBar* bar(AttachmentDisplay* d) { return d->findChild<QTabBar*>("tabBar"); }
};

QTEST_MAIN(tst_ViewerWeb)
#include "tst_viewerWeb.moc"
