// The boxes of the compose window's checks and failures, each brought up
// the way a user meets it: Send without a recipient and without a subject,
// closing with something unsaved, an encrypted mail whose key does not
// seal, a send to a server the account cannot use, keys that could not be
// fetched, a draft whose attachment is gone. Runs with the web engine
// (--web), after composeWindow().

#include "scenes.h"

#include "mail/compose/WriteMail.h"
#include "mail/compose/editorSurface.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/operateDB.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include <cstdio>

namespace shots {

namespace {

WriteMail* readyWindow(const QString& account)
{
    auto* w = new WriteMail(QSqlRecord(), 0, QString(), account);
    w->setGeometry(20, 20, 1036, 605);
    w->show();
    if (!waitFor([w] { return w->isEditorReady(); }, 30000)) {
        std::fprintf(stderr, "the editor page did not load\n");
        ++failed;
    }
    return w;
}

void pressSend(WriteMail* w)
{
    part<QToolButton>(w, "toolButtonNewMessageSend")->click();
    if (w->pendingPlainAnswers() > 0)
        w->slotGetTextPlainFromJS(QStringLiteral("x"));
    if (w->pendingHtmlAnswers() > 0)
        w->slotGetTextHtmlFromJS(QStringLiteral("<p>x</p>"));
}

// The box the window shows last, once it is up.
void saveCurrentBox(WriteMail* w, const QString& name)
{
    if (!waitFor([w] { return w->currentBox() && w->currentBox()->isVisible(); }, 30000)) {
        std::fprintf(stderr, "no box for %s\n", qPrintable(name));
        ++failed;
        return;
    }
    save(w->currentBox(), name);
    delete w->currentBox();
}

} // namespace

void composeBoxes()
{
    const QString ivan = QStringLiteral("ivan.petrov@example.org");
    const QString anna = QStringLiteral("anna.berg@example.org");
    // Modal questions are pictured and answered "no" (go back); the
    // sending box ends at once without a Cancel, its job goes on.
    DialogRunner::setAnswerer([](QDialog* d) {
        const QString name = d->objectName();
        if (name == QLatin1String("subjectBlankBox") || name == QLatin1String("closeUnsavedBox")) {
            d->show();
            save(d, QStringLiteral("compose_box_") + name.chopped(3));
            // As a run of its own would end: the box goes.
            d->close();
            return int(QDialog::Rejected);
        }
        return int(QDialog::Accepted);
    });

    QPointer<WriteMail> w = readyWindow(ivan);
    pressSend(w);
    saveCurrentBox(w, QStringLiteral("compose_box_receiverError"));
    part<QLineEdit>(w, "lineEditCC")->setText(QStringLiteral("li.lei@"));
    w->addReceiverAddress(QStringLiteral("Anna Berg <anna@example.org>"));
    pressSend(w);
    saveCurrentBox(w, QStringLiteral("compose_box_ccError"));
    part<QLineEdit>(w, "lineEditCC")->clear();
    // Without a subject: the question (answered "go back").
    pressSend(w);
    // Something typed: closing asks (answered "go back").
    part<QLineEdit>(w, "lineEditNewMessageSubject")->setText(QStringLiteral("Q3"));
    w->close();
    // The stand-in keys of the pictures do not seal the content key.
    pressSend(w);
    saveCurrentBox(w, QStringLiteral("compose_box_rsaFailed"));
    // The pictures' accounts name no send server.
    part<QCheckBox>(w, "checkBoxNewMessageEncrypt")->setChecked(false);
    pressSend(w);
    if (w)
        saveCurrentBox(w, QStringLiteral("compose_box_sendFailed"));
    delete w.data();

    // An account whose keys the (unreachable) account server did not give,
    // and which keeps its drafts on the server.
    setAccountKeyData(anna, {}, {});
    operateDB().executeSqlQueryAction(anna, QStringLiteral("UPDATE settingInfoTable SET mailtype='IMAP'"),
                                      QStringLiteral("screenshots"), {});
    w = readyWindow(anna);
    waitFor([&w, anna] { return w && !w->keyPairFailure(anna).isEmpty(); }, 30000);
    w->addReceiverAddress(QStringLiteral("ivan.petrov@example.org"));
    part<QLineEdit>(w, "lineEditNewMessageSubject")->setText(QStringLiteral("Q3"));
    pressSend(w);
    saveCurrentBox(w, QStringLiteral("compose_box_keyPairFailed"));
    // A draft whose attachment went away meanwhile.
    part<QCheckBox>(w, "checkBoxNewMessageEncrypt")->setChecked(false);
    const QString gone = appDataPath + QStringLiteral("/tmp/shots-gone.pdf");
    {
        QFile f(gone);
        if (f.open(QIODevice::WriteOnly))
            f.write("x");
    }
    w->addAttachments({gone});
    QFile::remove(gone);
    part<QToolButton>(w, "toolButtonNewMessageSaveDraft")->click();
    waitFor([&w] { return !w->pendingDraftAnswers().isEmpty() || w->isSavingDraft(); }, 30000);
    saveCurrentBox(w, QStringLiteral("compose_box_draftBuildFailed"));
    delete w.data();
    DialogRunner::setAnswerer({});
    composeAccounts();
}

} // namespace shots
