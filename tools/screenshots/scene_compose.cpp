// The compose window and what it opens: the contact picker, the stationery
// picker, the big-attachment dialogs and the hyperlink dialog. The compose
// window itself runs in the web engine (--web).

#include "scenes.h"

#include "mail/compose/WriteMail.h"
#include "mail/compose/contactSelection.h"
#include "mail/compose/editorSurface.h"
#include "public/constants.h"
#include "public/operateDB.h"
#include "mail/compose/WhichPaper.h"
#include "mail/compose/WrittingPaper.h"
#include "mail/compose/stationerySource.h"
#include <QPainter>
#include "mail/compose/BigAttachmentWarnDlg.h"
#include "mail/compose/FileTransferProgress.h"
#include "mail/compose/HyperlinkInput.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>

namespace shots {

// Two accounts with signatures, and key pairs in memory so that no
// key-pair job goes out to a server.
void composeAccounts()
{
    const struct { const char* address; const char* signature; } accounts[] = {
        {"ivan.petrov@example.org", "<p>Ivan Petrov<br>Sales, Example Trading Ltd.<br>+49 30 1234 5678</p>"},
        {"anna.berg@example.org", "<p>Anna Berg</p>"},
    };
    // WriteOnly alone truncates, so accounts listed by an earlier scene disappear. The file is
    // closed when the function returns, so windows should be opened only after that.
    QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
    if (!list.open(QIODevice::WriteOnly)) {
        ++failed;
        return;
    }
    for (const auto& a : accounts) {
        const QString address = QString::fromLatin1(a.address);
        list.write(QByteArray(a.address) + "\r\n");
        operateDB db;
        // Each call rebuilds both stores from nothing. composeBoxes() relies on this when it calls
        // the function again at its end to undo its own changes.
        operateDB::releaseThreadConnection(address);
        QFile::remove(operateDB::storeFilePath(address));
        db.createAccountStore(address, false);
        db.executeSqlQueryAction(address,
                                 QStringLiteral("INSERT INTO settingInfoTable (mailaddress, signstring, enablesign) "
                                                "VALUES (?, ?, 1)"),
                                 QStringLiteral("screenshots"), {address, QString::fromUtf8(a.signature)});
        // These words are no real keys. That is enough for the pictures, and composeBoxes() counts
        // on them failing to seal a content key.
        setAccountKeyData(address, {QStringLiteral("private"), QStringLiteral("public")}, {});
    }
}

namespace {

// Waits until the compose window's page has answered a request, so that
// everything asked before it has been done on the page.
bool pageRoundTrip(WriteMail* w)
{
    bool answered = false;
    // Connected before the request goes out, so the answer cannot be missed. The lambda refers to
    // a local variable, hence the disconnect before returning, even after a timeout.
    QMetaObject::Connection c =
        QObject::connect(w, &WriteMail::signalPlainTextAnswered, [&answered](const QString&) { answered = true; });
    w->getPlainTxt();
    QElapsedTimer clock;
    clock.start();
    // The answer arrives through the event loop, so events must keep running while waiting. After
    // 30 seconds the function gives up and returns false.
    while (!answered && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QObject::disconnect(c);
    // The view paints the change a moment after the page made it.
    QElapsedTimer paint;
    paint.start();
    while (paint.elapsed() < 600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return answered;
}


} // namespace

// The compose window's contact picker over a few contacts of the first
// compose account.
void contactPicker()
{
    // Rebuilding the stores empties the contact table, so the ids can start at 1 without meeting
    // rows from an earlier call.
    composeAccounts();
    const QString account = QStringLiteral("ivan.petrov@example.org");
    // Names are UTF-8 bytes, hence fromUtf8 below. The last contact has no nickname and covers the
    // row that has only an address.
    const struct { const char* nick; const char* mail; } contacts[] = {
        {"\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e", "wang.xiaoming@example.org"},
        {"Anna Berg", "anna.berg@example.org"},
        {"\xe6\x9d\x8e\xe9\x9b\xb7", "li.lei@example.org"},
        {"", "office@example.org"},
    };
    operateDB db;
    int id = 0;
    for (const auto& c : contacts) {
        db.executeSqlQueryAction(account,
                                 QStringLiteral("INSERT INTO contactInfoTable (dataid, important, friendnickname, "
                                                "friendmail, usermail, portrait, friendnamepinyin) "
                                                "VALUES (?, 0, ?, ?, ?, '', '')"),
                                 QStringLiteral("screenshots"),
                                 {QString::number(++id), QString::fromUtf8(c.nick), QString::fromLatin1(c.mail), account});
    }
    QStringList result;
    // The picker receives the address of a local list, so it is deleted before the function
    // returns.
    QPointer<contactSelection> picker = new contactSelection(&result, nullptr);
    picker->show();
    settle();
    save(picker, QStringLiteral("contactSelection"));
    delete picker.data();
}

void composeWindow()
{
    // No account is seeded here; the address is the first one composeAccounts() writes.
    QPointer<WriteMail> w = new WriteMail(QSqlRecord(), 0, QString(), QStringLiteral("ivan.petrov@example.org"));
    bool loaded = false;
    // The success flag of the signal is ignored: a failed load also ends the wait, and the round
    // trip below then shows whether the page works. The lambda refers to a local variable, so the
    // window must be deleted before this function returns.
    QObject::connect(w->editorSurface(), &EditorSurface::loadFinished, [&loaded](bool) { loaded = true; });
    w->setGeometry(20, 20, 1036, 605);
    w->show();
    QElapsedTimer clock;
    clock.start();
    while (!loaded && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A silent page counts as a failure, but the pictures are still taken.
    if (!pageRoundTrip(w)) {
        std::fprintf(stderr, "the editor page did not answer\n");
        ++failed;
    }
    w->changeSign(QStringLiteral("<p>Ivan Petrov<br>Sales, Example Trading Ltd.<br>+49 30 1234 5678</p>"));
    // The signature is changed inside the web page, which works asynchronously. Without this round
    // trip the picture could still show the old state.
    pageRoundTrip(w);
    save(w, QStringLiteral("compose_new"));

    // Any language other than lang_EN and lang_TC gets the simplified Chinese text.
    const QString body = language == QLatin1String("lang_EN")
                             ? QStringLiteral("<p>Dear Anna,</p><p>please find the <b>quarterly figures</b> attached. "
                                              "The totals for the second region are on page 3.</p><p>Best regards,</p>")
                         : language == QLatin1String("lang_TC")
                             ? QStringLiteral("<p>安娜您好：</p><p>附件是<b>季度數字</b>，第二區的總數在第 3 頁。</p><p>此致</p>")
                             : QStringLiteral("<p>安娜您好：</p><p>附件是<b>季度数字</b>，第二区的总数在第 3 页。</p><p>此致</p>");
    w->setContent(body + QStringLiteral("<div id=\"signString\"><p>Ivan Petrov<br>Sales</p></div>"));
    part<QLineEdit>(w, "lineEditNewMessageSubject")->setText(QStringLiteral("Q3 figures"));
    part<QCheckBox>(w, "checkBoxNewMessageBurn")->setChecked(true);
    // Recipients as chips, and two attachments.
    w->addReceiverAddresses(QStringLiteral("Anna Berg<anna@example.org>;li.lei@example.org"));
    w->addCCAddresses(QStringLiteral("\u738b\u5c0f\u660e<wang.xiaoming@example.cn>"));
    const QString files = appDataPath + QStringLiteral("/tmp/shots");
    QDir().mkpath(files);
    QStringList attached;
    for (const char* name : {"Q3 figures.xlsx", "Report 2026.pdf"}) {
        // Each dummy file holds 49152 bytes. It is closed at the end of its loop turn, so the data
        // is on disk before addAttachments() sees the path.
        QFile f(files + QLatin1Char('/') + QLatin1String(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(48 * 1024, 'x'));
        attached << f.fileName();
    }
    w->addAttachments(attached);
    pageRoundTrip(w);
    save(w, QStringLiteral("compose_content"));
    delete w.data();
}

namespace {

// Papers drawn here and handed over at once, no network.
class DrawnPapers : public PaperSource
{
public:
    // Everything is emitted before this returns, so receivers must be connected before it is
    // called.
    void start() override
    {
        const QColor tints[] = {QColor(0xf6, 0xe7, 0xc8), QColor(0xdd, 0xee, 0xf8), QColor(0xe6, 0xf2, 0xdc),
                                QColor(0xf8, 0xe0, 0xe6), QColor(0xec, 0xe6, 0xf6)};
        // The ornament repeats every three papers: 0 and 3 get a circle, 1 and 4 a band, 2 a
        // triangle.
        for (int i = 0; i < 5; ++i) {
            QImage image(100, 100, QImage::Format_ARGB32);
            image.fill(tints[i]);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(tints[i].darker(118), 1.5));
            // Seven lines, at y 18, 30 and so on up to 90.
            for (int y = 18; y < 100; y += 12)   // ruled lines
                p.drawLine(8, y, 92, y);
            p.setPen(Qt::NoPen);
            p.setBrush(tints[i].darker(135));
            switch (i % 3) {
            case 0: p.drawEllipse(QPointF(78, 20), 11, 11); break;
            case 1: p.drawRect(QRectF(10, 80, 80, 12)); break;
            default: p.drawPolygon(QPolygonF({QPointF(70, 8), QPointF(92, 8), QPointF(92, 30)})); break;
            }
            // Painting ends before the image is handed over, so receivers get a finished picture.
            p.end();
            emit paperArrived(i, QStringLiteral("paper-%1").arg(i), image);
        }
        emit finished();
    }
};

} // namespace

void stationeryPicker()
{
    QPointer<WrittingPaper> picker = new WrittingPaper(new DrawnPapers, nullptr);
    picker->show();
    // Has to match a name given out by DrawnPapers; numbering starts at 0, so this is the second
    // paper.
    settle();
    // One tile chosen, so its mark shows.
    picker->slotsRecvWhichClicked(QStringLiteral("paper-1"));
    save(picker, QStringLiteral("stationery_picker"));
    delete picker.data();
}
// The big-attachment warning and the upload progress, at its start (plain
// and encrypted) and while it runs.
void bigAttachmentDialogs()
{
    QPointer<BigAttachmentWarnDlg> warning = new BigAttachmentWarnDlg;
    warning->show();
    save(warning, QStringLiteral("bigattachment_warning"));
    delete warning.data();
    // The plain pass saves one picture, the encrypted pass two, the second after its progress has
    // moved to 64.
    for (int encrypted = 0; encrypted < 2; ++encrypted) {
        QPointer<FileTransferProgress> progress = new FileTransferProgress(encrypted != 0, QStringLiteral("job"));
        progress->show();
        save(progress, encrypted ? QStringLiteral("bigattachment_progress_encrypted")
                                 : QStringLiteral("bigattachment_progress"));
        if (encrypted) {
            progress->slotUpdateTotalProgress(64);
            save(progress, QStringLiteral("bigattachment_progress_run"));
        }
        delete progress.data();
    }
}
void hyperlinkDialog()
{
    QPointer<HyperlinkInput> d = new HyperlinkInput(nullptr);
    d->show();
    // The field is found by its object name, so renaming it in the dialog breaks this scene.
    d->findChild<QLineEdit*>(QStringLiteral("lineEditHyperlink"))
        ->setText(QStringLiteral("https://www.example.org/q3-figures"));
    save(d, QStringLiteral("hyperlink_dialog"));
    delete d.data();
}

} // namespace shots
