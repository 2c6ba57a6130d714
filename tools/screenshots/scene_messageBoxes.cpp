// The message box in each of its kinds, and the receive progress window.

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

    progressDialog progress(1, QStringLiteral("ivan.petrov@example.org"));
    progress.show();
    save(&progress, QStringLiteral("progress_receive"));
}

} // namespace shots
