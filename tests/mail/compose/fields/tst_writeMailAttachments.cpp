// The compose window's attachment list offscreen: files from the dialog
// seam and by drop, the display-name rule, removal of the row's own file,
// a dropped folder refused with a tip, and "show in folder" handing the
// native path to the platform layer.

#include "fieldsSupport.h"

#include "mail/compose/WriteMail.h"
#include "mail/message/attachmentName.h"
#include "platform/fileReveal.h"
#include "public/MsgBox.h"
#include "public/dialogRunner.h"
#include "public/installPaths.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QResource>
#include <QToolButton>
#include <QUrl>

namespace {

// Drives real WriteMail windows over two temporary directories, one for the account data and one
// for the files to attach. initTestCase() prepares the account and the editor surface once; the
// window tests then open a window with open(), make files with file(), and compare attachments(),
// which holds full native paths, with the rows, which show shortened names. File chooser, dialogs
// and reveal calls are answered by lambdas that often refer to a test's local variables, so
// cleanup() must take them out again before the next test runs.
const QString anna = QStringLiteral("anna@example.org");

} // namespace

class tst_WriteMailAttachments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void displayName_data();
    void displayName();
    void dialogAddsEachFileOnce();
    void dropAddsLocalFilesAndSetsTheSubject();
    void dropRefusesAFolderWithATip();
    void dragWithoutUriListIsRefused();
    void removalTakesTheRowsOwnFile();
    void showInFolderGivesTheNativePath();

private:
    WriteMail* open();
    QString file(const QString& relative);
    // Sends the window a drag enter and then the drop. A refused drag enter fails the check and
    // returns from this helper before the drop is sent.
    void drop(WriteMail* w, const QList<QUrl>& urls);
    static QListWidget* rows(WriteMail* w) { return w->findChild<QListWidget*>(QStringLiteral("listWidgetAddAttachment")); }

    QTemporaryDir data;
    QTemporaryDir files;
    // QPointer turns null when a window is destroyed elsewhere, so cleanup() then deletes a null
    // pointer, which does nothing.
    QList<QPointer<WriteMail>> windows;
};

void tst_WriteMailAttachments::initTestCase()
{
    QVERIFY(data.isValid());
    QVERIFY(files.isValid());
    appDataPath = data.path();
    QDir(appDataPath).mkpath(QStringLiteral("Accounts"));
    composeTest::writeAccounts({{anna, QString()}});
    composeTest::giveKeys(anna);
    QVERIFY(QResource::registerResource(installPath(QStringLiteral("image.dll"))));
    // Installed before the first window is opened and left in place by cleanup(), so it serves the
    // whole run.
    EditorSurface::setFactoryForTests([](QWidget* parent) { return new fieldsTest::SilentSurface(parent); });
}

// Qt Test calls this after each test function and after each data row, also when a check failed,
// so no hook or window reaches the next run.
void tst_WriteMailAttachments::cleanup()
{
    WriteMail::setFileChooserForTests({});
    DialogRunner::setAnswerer({});
    platform::FileReveal::setHandler({});
    for (const QPointer<WriteMail>& w : qAsConst(windows))
        delete w.data();
    windows.clear();
    fieldsTest::settle();
}

WriteMail* tst_WriteMailAttachments::open()
{
    auto* w = new WriteMail(QSqlRecord(), 0, QString(), anna);
    windows << w;
    return w;
}

// Makes the folders on the way and writes one byte unless the file exists. The returned path has
// forward slashes, hence toNativeSeparators() in the comparisons. Subfolders allow two files with
// one name, such as x/same.txt and y/same.txt.
QString tst_WriteMailAttachments::file(const QString& relative)
{
    const QString path = files.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.exists() && f.open(QIODevice::WriteOnly))
        f.write("x");
    return path;
}

void tst_WriteMailAttachments::drop(WriteMail* w, const QList<QUrl>& urls)
{
    // Both events only point to this data, so it has to outlive the two sendEvent() calls.
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// The name is cut after the first "-a-", but only from 20 characters on. The rows on both sides of
// that limit differ by one letter: 11 + 3 + 5 = 19 characters stay whole, 12 + 3 + 5 = 20 are cut
// to "y.txt".
void tst_WriteMailAttachments::displayName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("shown");
    QTest::newRow("saved from a mail") << "0123456789abcdef-a-report.pdf" << "report.pdf";
    QTest::newRow("first mark only") << "0123456789abcdef-a-x-a-y.txt" << "x-a-y.txt";
    QTest::newRow("short name with mark") << "note-a-b.txt" << "note-a-b.txt";
    QTest::newRow("19 characters with mark") << "abcdefghijk-a-y.txt" << "abcdefghijk-a-y.txt";
    QTest::newRow("20 characters with mark") << "abcdefghijkl-a-y.txt" << "y.txt";
    // Long enough to be cut, but the leading "a-" has no dash before it and so is no mark.
    QTest::newRow("long name without mark") << "a-long-name-without-the-mark.txt" << "a-long-name-without-the-mark.txt";
}

void tst_WriteMailAttachments::displayName()
{
    QFETCH(QString, fileName);
    QFETCH(QString, shown);
    QCOMPARE(attachmentName::displayName(fileName), shown);
}

void tst_WriteMailAttachments::dialogAddsEachFileOnce()
{
    WriteMail* w = open();
    const QString a = file(QStringLiteral("one/report.pdf"));
    const QString b = file(QStringLiteral("0123456789abcdef-a-plan 100%.docx"));
    // The first file is given twice, so three answers must end as two attachments.
    QStringList answer{a, b, a};
    int asked = 0;
    // Captures by reference: assigning to answer later changes what the next click receives.
    WriteMail::setFileChooserForTests([&](QWidget* parent) {
        ++asked;
        // A failing QCOMPARE executes a plain return, which a lambda returning QStringList can't
        // contain; the inner void lambda gives it a place to return from.
        [&] { QCOMPARE(parent, static_cast<QWidget*>(w)); }();
        return answer;
    });
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageAddAttachment"))->click();
    QCOMPARE(asked, 1);
    // The stored path keeps the full name with its prefix; only the row's text and tip are
    // shortened.
    QCOMPARE(w->attachments(), (QStringList{QDir::toNativeSeparators(a), QDir::toNativeSeparators(b)}));
    QCOMPARE(rows(w)->count(), 2);
    QCOMPARE(rows(w)->item(0)->text(), QStringLiteral("report.pdf"));
    QCOMPARE(rows(w)->item(1)->text(), QStringLiteral("plan 100%.docx"));
    QCOMPARE(rows(w)->item(1)->toolTip(), QStringLiteral("plan 100%.docx"));
    QCOMPARE(rows(w)->item(1)->sizeHint(), QSize(180, 35));
    QVERIFY(!rows(w)->item(0)->icon().isNull());

    // Choosing it again, or nothing, changes nothing.
    answer = QStringList{a};
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageAddAttachment"))->click();
    answer.clear();
    w->findChild<QToolButton*>(QStringLiteral("toolButtonNewMessageAddAttachment"))->click();
    QCOMPARE(w->attachments().size(), 2);
    QCOMPARE(rows(w)->count(), 2);
}

void tst_WriteMailAttachments::dropAddsLocalFilesAndSetsTheSubject()
{
    WriteMail* w = open();
    auto* subject = w->findChild<QLineEdit*>(QStringLiteral("lineEditNewMessageSubject"));
    // The space and "#" are the point of this name: encoded they become %20 and %23, while a bare
    // "#" in a URL would start the fragment and cut the name short.
    const QString a = file(QStringLiteral("d/first file #1.txt"));
    const QString b = file(QStringLiteral("d/second.txt"));
    // A percent-encoded URL reads back as the file's own name.
    drop(w, {QUrl(QUrl::fromLocalFile(a).toString(QUrl::FullyEncoded)), QUrl::fromLocalFile(b),
             QUrl(QStringLiteral("https://example.org/x.txt"))});
    // The https URL is no local file and leaves no entry, yet it doesn't stop the two files before
    // it.
    QCOMPARE(w->attachments(), (QStringList{QDir::toNativeSeparators(a), QDir::toNativeSeparators(b)}));
    QCOMPARE(subject->text(), QStringLiteral("first file #1.txt"));

    // Already attached: nothing more; a subject already there stays.
    drop(w, {QUrl::fromLocalFile(b), QUrl::fromLocalFile(file(QStringLiteral("d/third.txt")))});
    // Two were attached, second.txt is a repeat and third.txt is new, so the count is 2 + 1 = 3.
    QCOMPARE(w->attachments().size(), 3);
    QCOMPARE(rows(w)->count(), 3);
    QCOMPARE(subject->text(), QStringLiteral("first file #1.txt"));
}

void tst_WriteMailAttachments::dropRefusesAFolderWithATip()
{
    WriteMail* w = open();
    const QString folder = files.filePath(QStringLiteral("a folder"));
    QVERIFY(QDir().mkpath(folder));
    const QString a = file(QStringLiteral("beside.txt"));
    QStringList tips;
    // Stands in for running the dialog: the label texts are copied out first, because the dialog
    // is deleted before the answer is returned.
    DialogRunner::setAnswerer([&tips](QDialog* d) {
        if (auto* box = qobject_cast<MsgBox*>(d)) {
            for (QLabel* label : box->findChildren<QLabel*>())
                tips << label->text();
        }
        delete d;
        return int(QDialog::Accepted);
    });
    // The folder comes first, so this also shows that refusing it doesn't end the handling of the
    // file after it.
    drop(w, {QUrl::fromLocalFile(folder), QUrl::fromLocalFile(a)});
    QCOMPARE(w->attachments(), QStringList{QDir::toNativeSeparators(a)});
    // Either the text identifier or any label with "folder" in any case will do, so the exact
    // wording of the tip is left free. On failure all collected labels are printed.
    QVERIFY2(tips.join(QLatin1Char('|')).contains(QLatin1String("writeMail_folder_refused")) ||
                 !tips.filter(QStringLiteral("folder"), Qt::CaseInsensitive).isEmpty(),
             qPrintable(tips.join(QLatin1Char('|'))));
}

void tst_WriteMailAttachments::dragWithoutUriListIsRefused()
{
    WriteMail* w = open();
    QMimeData mime;
    // Text that looks like a path still offers only text/plain; without a URL list the window must
    // refuse the drag at the enter event.
    mime.setText(QStringLiteral("/etc/hosts"));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    QVERIFY(!enter.isAccepted());
}

void tst_WriteMailAttachments::removalTakesTheRowsOwnFile()
{
    WriteMail* w = open();
    const QString first = file(QStringLiteral("x/same.txt"));
    const QString second = file(QStringLiteral("y/same.txt"));
    const QString other = file(QStringLiteral("z/other.txt"));
    w->addAttachments({first, second, other});
    QCOMPARE(rows(w)->count(), 3);

    // The second of the two same-named files goes, not the first.
    rows(w)->item(1)->setSelected(true);
    w->slotActionDeleteAttachmentClicked();
    QCOMPARE(w->attachments(), (QStringList{QDir::toNativeSeparators(first), QDir::toNativeSeparators(other)}));
    QCOMPARE(rows(w)->count(), 2);
    QCOMPARE(rows(w)->item(0)->text(), QStringLiteral("same.txt"));
    // With nothing left selected, a repeated delete has no neighbouring row to take by accident.
    QVERIFY(rows(w)->selectedItems().isEmpty());

    // Several selected rows: one file per row.
    rows(w)->selectAll();
    w->slotActionDeleteAttachmentClicked();
    QVERIFY(w->attachments().isEmpty());
    QCOMPARE(rows(w)->count(), 0);
}

void tst_WriteMailAttachments::showInFolderGivesTheNativePath()
{
    WriteMail* w = open();
    const QString saved = file(QStringLiteral("p/0123456789abcdef-a-minutes.txt"));
    const QString plain = file(QStringLiteral("q/minutes.txt"));
    w->addAttachments({saved, plain});
    QStringList revealed;
    // Records the path instead of opening a file manager.
    platform::FileReveal::setHandler([&revealed](const QString& path) {
        revealed << path;
        return true;
    });
    // Both rows show "minutes.txt"; each opens its own file.
    rows(w)->item(0)->setSelected(true);
    w->slotActionCheckAttachmentClicked();
    QCOMPARE(revealed, QStringList{QDir::toNativeSeparators(saved)});
    revealed.clear();
    // A double click selects the row it lands on.
    rows(w)->item(0)->setSelected(false);
    rows(w)->item(1)->setSelected(true);
    // Emitting the signal by hand doesn't move the selection as a real double click would, so the
    // two lines above do that first.
    emit rows(w)->itemDoubleClicked(rows(w)->item(1));
    QCOMPARE(revealed, QStringList{QDir::toNativeSeparators(plain)});
}

QTEST_MAIN(tst_WriteMailAttachments)
#include "tst_writeMailAttachments.moc"
