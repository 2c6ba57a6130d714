// Layout of the mail page: the width-driven toolbar, the preview layouts and
// the switch between the blank page and the conversation pane.
#include "mail/mailpage/MailInfoForm.h"
#include "public/connectByName.h"
#include "public/windowFactory.h"
#include "ui_MailInfoForm.h"

#include <QDebug>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Toolbar widths. Above wideToolbar every button fits; at exactly
// keepForward and keepReplyAll the buttons keep their state, so a width
// hovering on a bound does not make them flicker.
constexpr int wideToolbar = 1230;
constexpr int keepForward = 1120;
constexpr int keepReplyAll = 1040;

constexpr int listStartWidth = 600;

} // namespace

void MailInfoForm::initFormLayout()
{
    // Room for the magnifier on the left and the two buttons on the right.
    lineEditSearchMail->setTextMargins(35, 1, 40, 1);
    for (QLineEdit* field : {lineEditSender, lineEditReceiver, lineEditSubject})
        field->setTextMargins(10, 1, 10, 1);
    widgetExtension->hide();
    pushButtonAddNewAccount->setToolTip(tr("mailInfoForm_tip_addAccount", "mailInfoFormTipAddAccount"));

    initMailChatForm();

    splitterMail->setSizes(
        {listStartWidth, width() - listStartWidth - treeWidgetMailFormBoxInfo->width()});
    // Shown again by the toolbar rule when the window narrows.
    pushButtonMailInfoWindowMenuExtra->hide();
}

void MailInfoForm::initMailChatForm()
{
    // The factory gives no pane until the conversation view exists; the
    // detail area then keeps its blank page.
    mailChatForm = WindowFactory::instance().createConversationPane(this);
    if (!mailChatForm)
        return;
    if (mailChatForm->objectName().isEmpty())
        mailChatForm->setObjectName(QStringLiteral("mailChatForm"));
    // Wired by signature: a pair whose signal or slot neither side has yet
    // is left out, so the pane and the form can grow apart.
    struct Wire {
        QObject* sender;
        const char* signal;
        QObject* receiver;
        const char* slot;
    };
    const Wire wires[] = {
        {mailChatForm, "signalChangeMailLockStateFromChat(QString,QStringList,bool)", this,
         "slotChangeMailLockStateFromView(QString,QStringList,bool)"},
        {mailChatForm, "signalChangeMailStarStateFromChat(QString,QStringList,bool)", this,
         "slotChangeMailStarStateFromView(QString,QStringList,bool)"},
        {mailChatForm, "signalChangeMailReadStateFromChat(QString,QStringList,bool)", this,
         "slotChangeMailReadStateFromView(QString,QStringList,bool)"},
        {mailChatForm, "signalMailListItemChanged(bool,QSqlRecord)", this,
         "slotTreeViewMailListItemChangedFromView(bool,QSqlRecord)"},
        {mailChatForm, "signalQuickSendMailOver(QString,QStringList,bool)", this,
         "slotQuickSendMailOver(QString,QStringList,bool)"},
        {mailChatForm, "signalActionFromChatForm(QString,QSqlRecord,int)", this,
         "slotActionFromChatForm(QString,QSqlRecord,int)"},
        {mailChatForm, "signalDeleteFromChatForm(QString,QSqlRecord,int)", this,
         "slotDeleteFromChatForm(QString,QSqlRecord,int)"},
        {mailChatForm, "signalMoveCopyFromChatForm(QString,QString,QString,bool)", this,
         "slotMoveCopyFromChatForm(QString,QString,QString,bool)"},
        {mailChatForm, "signalDownloadAttachmentOverFromDetailed(QString,QString,QByteArray)", this,
         "slotProcessDownloadAttachmentOver(QString,QString,QByteArray)"},
        {mailChatForm, "signalGetImapBodyTextFromDetailed(QString,QString)", this,
         "slotGetImapBodyText(QString,QString)"},
        {this, "signalChangeMailReadStateToChat(QString,bool)", mailChatForm,
         "slotChangeMailReadStateFromMailInfo(QString,bool)"},
        {this, "signalChangeMailStarStateToChat(QString,bool)", mailChatForm,
         "slotChangeMailStarStateFromMailInfo(QString,bool)"},
        {this, "signalChangeMailLockStateToChat(QString,bool)", mailChatForm,
         "slotChangeMailLockStateFromMailInfo(QString,bool)"},
    };
    for (const Wire& w : wires)
        connectByName(w.sender, w.signal, w.receiver, w.slot);
    ui->verticalLayout_3->addWidget(mailChatForm);
}

void MailInfoForm::showMailConversation(QStringList mailIds)
{
    if (mailIds.isEmpty() || !mailChatForm) {
        stackedWidgetDetailedMailInfoForm->setCurrentWidget(ui->pageBlank);
        return;
    }
    stackedWidgetDetailedMailInfoForm->setCurrentWidget(ui->pageDetailedMailInfo);
    if (!QMetaObject::invokeMethod(mailChatForm, "loadMailConversation", Q_ARG(QString, currentAccount),
                                   Q_ARG(QStringList, mailIds)))
        qWarning() << "conversation pane has no loadMailConversation(QString,QStringList)";
}

void MailInfoForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyToolbarWidth(event->size().width());
}

void MailInfoForm::applyToolbarWidth(int w)
{
    QFrame* frame = frameMailInfoWindowExtended;
    QPushButton* extra = pushButtonMailInfoWindowMenuExtra;
    const int frameWidth = frame->width();

    if (w > wideToolbar) {
        toolButtonMailInfoWindowMenuReplyAll->show();
        toolButtonMailInfoWindowMenuForward->show();
        toolButtonMailInfoWindowMenuDelete->show();
        extra->hide();
        frame->move(w - frameWidth, frame->y());
    } else {
        extra->show();
        if (w > keepForward) {
            toolButtonMailInfoWindowMenuReplyAll->show();
            toolButtonMailInfoWindowMenuForward->show();
            toolButtonMailInfoWindowMenuDelete->hide();
        } else if (w > keepReplyAll && w < keepForward) {
            toolButtonMailInfoWindowMenuReplyAll->show();
            toolButtonMailInfoWindowMenuForward->hide();
            toolButtonMailInfoWindowMenuDelete->hide();
        } else if (w < keepReplyAll) {
            toolButtonMailInfoWindowMenuReplyAll->hide();
            toolButtonMailInfoWindowMenuForward->hide();
            toolButtonMailInfoWindowMenuDelete->hide();
        }
        extra->move(w - frameWidth - extra->width(), extra->y());
        frame->move(extra->x() + extra->width(), frame->y());
    }
    // Near the window's minimum width the extra button and the search frame
    // would lie over Reply; it then moves into the extra menu as well.
    QToolButton* reply = toolButtonMailInfoWindowMenuReply;
    reply->setVisible(extra->isHidden() || extra->x() >= reply->x() + reply->width());
    fitFolderTree();
}

void MailInfoForm::slotActionBottomPreview()
{
    splitterMail->setOrientation(Qt::Vertical);
    stackedWidgetDetailedMailInfoForm->show();
}

void MailInfoForm::slotActionRightPreview()
{
    splitterMail->setOrientation(Qt::Horizontal);
    stackedWidgetDetailedMailInfoForm->show();
}

void MailInfoForm::slotActionDisplayMailListOnly()
{
    // Only hidden: a mail clicked meanwhile still loads into the pane.
    stackedWidgetDetailedMailInfoForm->hide();
}
