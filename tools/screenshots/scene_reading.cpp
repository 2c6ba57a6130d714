// The reading windows, all in the web engine (--web): the conversation
// view, the single-mail window with the picture preview, and a conversation
// with attachments and the quick-reply bar.

#include "scenes.h"

#include "mail/reading/MailChatForm.h"
#include "public/constants.h"
#include "public/installPaths.h"
#include "public/operateDB.h"
#include "mail/reading/AttachmentDisplay.h"
#include "mail/reading/ViewMail.h"
#include <QLinearGradient>
#include <QPainter>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QWebEngineView>

namespace shots {

// A conversation of three mails in the conversation view, its page as the
// program generates it.
void conversationView()
{
    // The mails are not handed to the view. They are written to the account's store, and the view
    // gets only the account and the ids. viewerWindows opens one of these rows again, so this
    // scene has to run before it.
    const QString account = QStringLiteral("ivan.petrov@example.org");
    const QString emd = appDataPath + QStringLiteral("/template/emd");
    QDir().mkpath(emd);
    // The page's templates are copied from the installation to the data folder. QFile::copy does
    // not overwrite a file, so an older copy is removed first; for a file that is not there,
    // remove only returns false.
    for (const char* name : {"dataSource.js", "mainSource.js", "detailedSource.html"}) {
        QFile::remove(emd + '/' + QLatin1String(name));
        QFile::copy(installPath(QStringLiteral("template/emd/") + QLatin1String(name)), emd + '/' + QLatin1String(name));
    }
    // One flag decides between two sets of texts: English, or Chinese for all other languages.
    const bool en = language == QLatin1String("lang_EN");
    // The dates are fixed and already in the form the store's date column gets, so the picture is
    // the same on each run. The body is a QString because its language is chosen at run time; the
    // other fields are the same in both.
    const struct {
        const char* id;
        const char* date;
        const char* nick;
        const char* from;
        QString body;
    } mails[] = {
        {"INBOX-uid-71", "2024-03-11(Mon) 09:12:40", "Anna Berg", "Anna Berg <anna.berg@example.com>",
         en ? QStringLiteral("<p>Hi Ivan,</p><p>could you send me the <b>Q3 figures</b> before Thursday?</p><p>Anna</p>")
            : QStringLiteral("<p>伊万你好：</p><p>周四之前能把<b>第三季度数字</b>发给我吗？</p><p>安娜</p>")},
        {"INBOX-uid-72", "2024-03-11(Mon) 14:03:05", "Ivan Petrov", "Ivan Petrov <ivan.petrov@example.org>",
         en ? QStringLiteral("<p>Hello Anna,</p><p>they are attached. Region two is on page 3.</p><p>Ivan</p>")
            : QStringLiteral("<p>安娜你好：</p><p>已附上，第二区在第 3 页。</p><p>伊万</p>")},
        {"INBOX-uid-73", "2024-03-12(Tue) 08:47:19", "Anna Berg", "Anna Berg <anna.berg@example.com>",
         en ? QStringLiteral("<p>Thanks, that is all I needed.</p>") : QStringLiteral("<p>谢谢，正是我需要的。</p>")},
    };
    operateDB db;
    QStringList ids;
    // Nine values are bound by position, so their order has to follow the first nine columns;
    // folder, read flag and size are fixed in the statement. For INBOX-uid-72 the sender begins
    // with Ivan, so the receivers are Anna and Lena with a copy to Carlos. For the other two the
    // receiver is Ivan and the copy is empty. OR REPLACE lets a row with the same key take the old
    // one's place on a further run.
    for (const auto& m : mails) {
        ids << QString::fromLatin1(m.id);
        db.executeSqlQueryAction(account,
                                 QStringLiteral("INSERT OR REPLACE INTO mailInfoTable (mailid, date, subject, sendernick, "
                                                "sendercomplete, receiver, cc, content, textplain, boxtype, readflag, "
                                                "size) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'INBOX', 1, '8 KB')"),
                                 QStringLiteral("screenshots"),
                                 {QString::fromLatin1(m.id), QString::fromLatin1(m.date),
                                  en ? QStringLiteral("Q3 figures") : QStringLiteral("第三季度数字"),
                                  QString::fromUtf8(m.nick), QString::fromUtf8(m.from),
                                  // Each mail goes to the other one of the two; Ivan's
                                  // answer to two people, with a copy.
                                  QString::fromUtf8(m.from).startsWith(QLatin1String("Ivan"))
                                      ? QStringLiteral("Anna Berg <anna.berg@example.com>,Lena Wu <lena.wu@example.net>")
                                      : QStringLiteral("Ivan Petrov <ivan.petrov@example.org>"),
                                  QString::fromUtf8(m.from).startsWith(QLatin1String("Ivan"))
                                      ? QStringLiteral("Carlos Ruiz <carlos@example.es>")
                                      : QString(),
                                  m.body, QString()});
    }
    QPointer<MailChatForm> view = new MailChatForm;
    view->setGeometry(20, 20, 760, 700);
    view->show();
    view->loadMailConversation(account, ids);
    // The page loads asynchronously and tells through its title that it is done. The loop has to
    // process events meanwhile, since a plain sleep would keep the title from ever changing here.
    // It gives up after 30 seconds.
    QElapsedTimer clock;
    clock.start();
    while (view->webView()->page()->title() != QLatin1String("conversation-ready") && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The loop can end for either of two reasons, so the title is looked at again to tell a
    // finished page from a time-out. The shot is taken even then and shows how far the page came.
    if (view->webView()->page()->title() != QLatin1String("conversation-ready")) {
        std::fprintf(stderr, "the conversation page did not load\n");
        ++failed;
    }
    // The title says that the page is ready, not that it has been painted. One more second of
    // events lets the picture reach the window before it is grabbed.
    QElapsedTimer paint;
    paint.start();
    while (paint.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    save(view, QStringLiteral("conversation_view"));
    delete view.data();
}

// The single-mail window on a mail of the conversation above, and the
// picture preview with two pictures of a mail.
void viewerWindows()
{
    const QString account = QStringLiteral("ivan.petrov@example.org");
    // This id is the middle mail of the conversation, the one with two receivers and a copy.
    QPointer<ViewMail> viewer = new ViewMail({QStringLiteral("INBOX-uid-72")}, account, QStringLiteral("INBOX"));
    viewer->setGeometry(20, 20, 900, 620);
    viewer->show();
    // The cast gives null when the pane is of another type. Both the loop and the test after it
    // ask for the pane first, so a null pane skips the wait and is counted as a failure.
    auto* pane = qobject_cast<MailChatForm*>(viewer->conversationPane());
    QElapsedTimer clock;
    clock.start();
    while (pane && pane->webView()->page()->title() != QLatin1String("conversation-ready") && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!pane || pane->webView()->page()->title() != QLatin1String("conversation-ready")) {
        std::fprintf(stderr, "the viewer's conversation did not load\n");
        ++failed;
    }
    // start sets the running clock back to zero, so the second for painting does not depend on how
    // long the loading took.
    clock.start();
    while (clock.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    save(viewer, QStringLiteral("viewer_mail"));
    delete viewer.data();

    // Two pictures drawn here: a landscape and a bar chart.
    const QString folder = appDataPath + QStringLiteral("/Download");
    // QImage::save does not create folders, so the folder has to exist before the pictures are
    // written. mkpath also succeeds when it is already there.
    QDir().mkpath(folder);
    // A new QImage has undefined pixels. Here the sky covers the whole area first; the chart
    // further down is filled with white for the same reason.
    QImage landscape(640, 400, QImage::Format_RGB32);
    {
        // The painter has a block of its own so that it has finished with the image before the
        // image is saved.
        QPainter p(&landscape);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, 400);
        sky.setColorAt(0, QColor(0x7e, 0xb6, 0xe8));
        sky.setColorAt(1, QColor(0xd8, 0xec, 0xf8));
        p.fillRect(landscape.rect(), sky);
        // The shapes are painted from back to front: sun, left hill, right hill. Between x 260 and
        // 430 the hills overlap and the later one covers the earlier. With y growing downwards,
        // 400 is the bottom edge and a smaller y is a higher peak.
        p.setBrush(QColor(0xf5, 0xc2, 0x42));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(500, 90), 42, 42);
        p.setBrush(QColor(0x4e, 0x8a, 0x4c));
        p.drawPolygon(QPolygonF({QPointF(0, 400), QPointF(220, 170), QPointF(430, 400)}));
        p.setBrush(QColor(0x3a, 0x6e, 0x3d));
        p.drawPolygon(QPolygonF({QPointF(260, 400), QPointF(470, 210), QPointF(640, 330), QPointF(640, 400)}));
    }
    QImage chart(480, 320, QImage::Format_RGB32);
    {
        chart.fill(Qt::white);
        QPainter p(&chart);
        // The values are bar heights in pixels above a base line at y 280. The top is therefore
        // 280 minus the height: the last bar, 240 high, starts at x 60 + 3 * 100 = 360 and y 40.
        const int bars[] = {120, 180, 150, 240};
        for (int i = 0; i < 4; ++i)
            p.fillRect(60 + i * 100, 280 - bars[i], 60, bars[i], QColor(0x48, 0x74, 0xce));
        p.setPen(QColor(0x66, 0x66, 0x66));
        p.drawLine(40, 280, 460, 280);
    }
    // Both names have sixteen hexadecimal digits and -a- in front of the readable name, the same
    // pattern as the attachments of the quick-reply scene.
    const QString first = folder + QStringLiteral("/5f1c0a9e2b7d4c31-a-harbour view.png");
    const QString second = folder + QStringLiteral("/a93e07c5d2f84b16-a-Q3 chart.png");
    landscape.save(first, "PNG");
    chart.save(second, "PNG");
    QPointer<AttachmentDisplay> preview = new AttachmentDisplay({first, second}, first);
    preview->resize(882, 579);
    preview->show();
    // The preview's page sets no title to wait for, so it is asked by script until its picture is
    // there. One limit of 30 seconds covers the questions and the answers together.
    clock.start();
    bool drawn = false;
    while (!drawn && clock.elapsed() < 30000) {
        // runJavaScript returns at once and delivers the result later through the event loop. The
        // inner loop waits for that answer before the outer one asks again, so questions do not
        // pile up. With no image in the document yet the script yields 0, which toBool reads as
        // false, and the question is repeated. The width is tested as well because a picture that
        // failed to load also counts as complete.
        bool answered = false;
        preview->webView()->page()->runJavaScript(
            QStringLiteral("document.images.length && document.images[0].complete && document.images[0].naturalWidth > 0"),
            [&](const QVariant& v) {
                drawn = v.toBool();
                answered = true;
            });
        while (!answered && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!drawn) {
        std::fprintf(stderr, "the preview's picture did not load\n");
        ++failed;
    }
    // The picture is decoded at this point; another 800 ms let it be painted.
    clock.start();
    while (clock.elapsed() < 800)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    save(preview, QStringLiteral("attachment_preview"));
    delete preview.data();
}
// A received mail with its attachments and the quick-reply bar under it,
// after an earlier mail already answered with a quick reply.
void conversationQuickReply()
{
    // Two mails of the same sender and subject show the two states side by side: the older has a
    // quick reply and no attachment, the newer has attachments and no reply yet.
    const QString account = QStringLiteral("ivan.petrov@example.org");
    const bool en = language == QLatin1String("lang_EN");
    const QString download = appDataPath + QStringLiteral("/Download");
    QDir().mkpath(download);
    QStringList files;
    // The files are filler, with only name and size of use. The size grows with the number of
    // files already listed: 4096, 5596 and 7096 bytes, together 16788, which fits the 16 KB given
    // for the mail below.
    for (const char* name : {"Q3 figures.xlsx", "region-two.png", "notes.txt"}) {
        const QString path = download + QStringLiteral("/0123456789abcdef-a-") + QLatin1String(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(4096 + 1500 * files.size(), 'x'));
        files << path;
    }
    operateDB db;
    // One statement serves both mails. It has thirteen columns but ten places, as textplain,
    // boxtype and readflag are fixed; the ten values are bound in the order of the remaining
    // columns.
    const QString sql = QStringLiteral(
        "INSERT OR REPLACE INTO mailInfoTable (mailid, date, subject, sendernick, sendercomplete, receiver, content, "
        "textplain, boxtype, readflag, size, attachment, quickreplycontent) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, '', 'INBOX', 1, ?, ?, ?)");
    // The last three values are size, attachment and quick reply. Here the attachment is empty and
    // the reply is set.
    db.executeSqlQueryAction(account, sql, QStringLiteral("screenshots"),
                             {QStringLiteral("INBOX-uid-81"), QStringLiteral("2024-03-13(Wed) 10:02:11"),
                              en ? QStringLiteral("Figures for region two") : QStringLiteral("第二区数字"),
                              QStringLiteral("Lena Wu"), QStringLiteral("Lena Wu <lena.wu@example.net>"),
                              QStringLiteral("Ivan Petrov <ivan.petrov@example.org>"),
                              en ? QStringLiteral("<p>Ivan, are the region two figures final?</p>")
                                 : QStringLiteral("<p>伊万，第二区的数字是最终版吗？</p>"),
                              QStringLiteral("3 KB"), QString(), QStringLiteral("Thanks")});
    // Here it is the other way round. The attachment column takes all the paths in one text,
    // separated by a carriage return and line feed, so three files give two separators.
    db.executeSqlQueryAction(account, sql, QStringLiteral("screenshots"),
                             {QStringLiteral("INBOX-uid-82"), QStringLiteral("2024-03-14(Thu) 16:45:03"),
                              en ? QStringLiteral("Figures for region two") : QStringLiteral("第二区数字"),
                              QStringLiteral("Lena Wu"), QStringLiteral("Lena Wu <lena.wu@example.net>"),
                              QStringLiteral("Ivan Petrov <ivan.petrov@example.org>"),
                              en ? QStringLiteral("<p>Here is the sheet with the map and my notes.</p><p>Lena</p>")
                                 : QStringLiteral("<p>附上表格、地图和我的笔记。</p><p>莉娜</p>"),
                              QStringLiteral("16 KB"), files.join(QStringLiteral("\r\n")), QString()});
    QPointer<MailChatForm> view = new MailChatForm;
    view->setGeometry(20, 20, 760, 720);
    view->show();
    // The ids are passed with the older mail first, which puts the newer one and its bar at the
    // end of the page.
    view->loadMailConversation(account, {QStringLiteral("INBOX-uid-81"), QStringLiteral("INBOX-uid-82")});
    QElapsedTimer clock;
    clock.start();
    while (view->webView()->page()->title() != QLatin1String("conversation-ready") && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A time-out is counted, but the scene goes on, so there is a picture of what the page shows.
    if (view->webView()->page()->title() != QLatin1String("conversation-ready")) {
        std::fprintf(stderr, "the quick-reply conversation did not load\n");
        ++failed;
    }
    QElapsedTimer paint;
    paint.start();
    while (paint.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The newest mail with its bar at the bottom of the page.
    view->webView()->page()->runJavaScript(QStringLiteral("window.scrollTo(0, document.body.scrollHeight);"));
    // The scroll is only requested above, and no answer is awaited since the script returns
    // nothing of use. The clock starts again from zero, and half a second of events lets the page
    // scroll and repaint before the grab.
    paint.restart();
    while (paint.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    save(view, QStringLiteral("conversation_quickreply"));
    delete view.data();
}

} // namespace shots
