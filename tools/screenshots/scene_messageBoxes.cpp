// The message box in each of its kinds and with a long text, and the
// receive progress window, also after a failed run.

#include "scenes.h"

#include "public/MsgBox.h"
#include "public/progressDialog.h"

#include <QCoreApplication>
#include <QPointer>

namespace shots {

void messageBoxes()
{
    const char* const kinds[] = {"information", "question", "warning", "critical", "success", "sending", "encrypting"};
    for (int kind = 0; kind < 7; ++kind) {
        const QString text = language == QLatin1String("lang_EN")
                                 ? QStringLiteral("The folder \"Projects\" holds 12 mails.")
                             : language == QLatin1String("lang_TC") ? QStringLiteral("資料夾「專案」中有 12 封郵件。")
                                                                     : QStringLiteral("文件夹“项目”中有 12 封邮件。");
        QPointer<MsgBox> box = new MsgBox(QStringLiteral("Tavix"), text, kind, kind != 1);
        if (kind == 1)
            box->setCheckBoxVisible();
        box->show();
        save(box, QStringLiteral("msgbox_%1").arg(QLatin1String(kinds[kind])));
        delete box.data();
    }
    QPointer<MsgBox> del = new MsgBox(QStringLiteral("Tavix"), QStringLiteral("?"), MsgBoxQuestion);
    del->setDeleteMailMode();
    del->show();
    save(del, QStringLiteral("msgbox_deletefolder"));
    delete del.data();

    // A text longer than the box's lines: the store notice of a damaged
    // account, with the path that breaks at its separators.
    const QString account = QStringLiteral("ivan.petrov@example.org");
    QPointer<MsgBox> longBox = new MsgBox(
        QStringLiteral("Tavix"),
        QCoreApplication::translate("MailInfoForm", "msg_content_storeUnreadable", "msgContentStoreUnreadable")
            .arg(account, QStringLiteral("/home/ivan/.local/share/Tavix/Accounts/%1/AccountDB").arg(account)
                              .replace(QLatin1Char('/'), QStringLiteral("/\u200b"))),
        MsgBoxWarning, true);
    longBox->show();
    save(longBox, QStringLiteral("msgbox_long"));
    delete longBox.data();

    // The mail page's notice of a receive that a silent server ended.
    QPointer<MsgBox> silent = new MsgBox(
        QCoreApplication::translate("MailInfoForm", "msg_title_tip", "msgTitleTip"),
        QStringLiteral("ivan.petrov@example.org\n")
            + QCoreApplication::translate("MailInfoForm", "msg_content_receiveServerSilent",
                                          "msgContentReceiveServerSilent")
                  .arg(30),
        2, true);
    silent->show();
    save(silent, QStringLiteral("msgbox_receiveServerSilent"));
    delete silent.data();

    progressDialog progress(1, account);
    progress.show();
    save(&progress, QStringLiteral("progress_receive"));
    progress.setLastFailure(QCoreApplication::translate("MailInfoForm", "msg_content_receivePasswordRefused",
                                                        "msgContentReceivePasswordRefused")
                                .arg(account));
    save(&progress, QStringLiteral("progress_receive_failed"));
}

} // namespace shots
