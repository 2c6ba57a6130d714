/*
 * Builds the mail page, wires its widgets to slots and passes window and page clicks on to whoever
 * is connected. Construction goes in a fixed order: account stores first, then the generated form,
 * the borrowed widget pointers, the connections, the list and at last the accounts. Clicks on the
 * window and page buttons change nothing here; they leave as signals carrying a number. The way
 * back is separate: once the window has changed size, slotMailInfoFormMaximized picks the pictures
 * of the maximise button.
 */
#include "mail/mailpage/MailInfoForm.h"

#include "ui_MailInfoForm.h"

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

// In the initialiser cameFromLogin(cameFromLogin) the outer name is the member and the inner one
// the parameter. The steps of the body depend on each other, so keep their order when adding one.
MailInfoForm::MailInfoForm(bool cameFromLogin, QWidget* parent)
    : QWidget(parent), ui(new Ui::MailInfoForm), cameFromLogin(cameFromLogin)
{
    // A damaged store is found before anything opens (or writes) it; older
    // stores are brought up to date before any account is read.
    checkAccountStores();
    migrateAccountStores();
    ui->setupUi(this);
    // The pointers in ui are set only by setupUi, and the later steps use the members copied here,
    // which are null until this call.
    findFormWidgets();
    // From here on the widgets' signals reach the slots, also those caused by the remaining steps,
    // unless a step blocks them.
    connectMailFormSignals();
    initFormLayout();
    // Must precede initAccounts: a box selected there would load its mails into the list's model,
    // which is null until this point.
    initMailListView();
    connectListKeys();
    connectMailActionSignals();
    initAccounts();
    // Comes last, so that the user is told about damaged stores when the page and its accounts are
    // already set up.
    tellUnreadableStores(unreadableAtStart);
}

MailInfoForm::~MailInfoForm()
{
    // Runs while the widgets and ui still exist. The widgets are children of this form and go
    // later, in the QWidget destructor; deleting ui frees only the structure that points to them.
    teardown();
    delete ui;
}

void MailInfoForm::findFormWidgets()
{
    // These members are borrowed pointers and must not be deleted. Each one needs an object of the
    // same name in the .ui form, so renaming an object there stops the build here.
    widgetMailFormHeader = ui->widgetMailFormHeader;
    pushButtonMainWindowMinimize = ui->pushButtonMainWindowMinimize;
    pushButtonMainWindowMaximize = ui->pushButtonMainWindowMaximize;
    pushButtonMainWindowClose = ui->pushButtonMainWindowClose;
    labelBodyLogo = ui->labelBodyLogo;
    toolButtonMailInfoWindowMenuReceive = ui->toolButtonMailInfoWindowMenuReceive;
    toolButtonMailInfoWindowMenuWrite = ui->toolButtonMailInfoWindowMenuWrite;
    toolButtonMailInfoWindowMenuReply = ui->toolButtonMailInfoWindowMenuReply;
    toolButtonMailInfoWindowMenuReplyAll = ui->toolButtonMailInfoWindowMenuReplyAll;
    toolButtonMailInfoWindowMenuForward = ui->toolButtonMailInfoWindowMenuForward;
    toolButtonMailInfoWindowMenuDelete = ui->toolButtonMailInfoWindowMenuDelete;
    pushButtonMailInfoWindowMenuDropDown = ui->pushButtonMailInfoWindowMenuDropDown;
    pushButtonMailInfoWindowMenuExtra = ui->pushButtonMailInfoWindowMenuExtra;
    frameMailInfoWindowExtended = ui->frameMailInfoWindowExtended;
    splitterMail = ui->splitterMail;
    treeWidgetMailFormBoxInfo = ui->treeWidgetMailFormBoxInfo;
    pushButtonAddNewAccount = ui->pushButtonAddNewAccount;
    widgetMainMenu = ui->widgetMainMenu;
    pushButtonMainWindowMail = ui->pushButtonMainWindowMail;
    pushButtonMainWindowContact = ui->pushButtonMainWindowContact;
    pushButtonMainWindowCalendar = ui->pushButtonMainWindowCalendar;
    treeViewMailList = ui->treeViewMailList;
    lineEditSearchMail = ui->lineEditSearchMail;
    labelMailInfoFormSearch = ui->labelMailInfoFormSearch;
    labelMailInfoFormMailAccount = ui->labelMailInfoFormMailAccount;
    stackedWidgetDetailedMailInfoForm = ui->stackedWidgetDetailedMailInfoForm;
    pushButtonSearchExtension = ui->pushButtonSearchExtension;
    widgetExtension = ui->widgetExtension;
    lineEditSender = ui->lineEditSender;
    lineEditReceiver = ui->lineEditReceiver;
    lineEditSubject = ui->lineEditSubject;
}

void MailInfoForm::connectMailFormSignals()
{
    connect(pushButtonMainWindowMinimize, &QPushButton::clicked, this,
            &MailInfoForm::slotPushButtonMainWindowMinimizeClicked);
    connect(pushButtonMainWindowMaximize, &QPushButton::clicked, this,
            &MailInfoForm::slotPushButtonMainWindowMaximizeClicked);
    connect(pushButtonMainWindowClose, &QPushButton::clicked, this,
            &MailInfoForm::slotPushButtonMainWindowCloseClicked);

    connect(toolButtonMailInfoWindowMenuReceive, &QToolButton::clicked, this,
            &MailInfoForm::slotToolButtonMailInfoWindowMenuReceive);
    connect(toolButtonMailInfoWindowMenuWrite, &QToolButton::clicked, this,
            &MailInfoForm::slotToolButtonMailInfoWindowMenuWrite);
    connect(toolButtonMailInfoWindowMenuReply, &QToolButton::clicked, this,
            &MailInfoForm::slotToolButtonMailInfoWindowMenuReply);
    connect(toolButtonMailInfoWindowMenuReplyAll, &QToolButton::clicked, this,
            &MailInfoForm::slotToolButtonMailInfoWindowMenuReplyAll);
    connect(toolButtonMailInfoWindowMenuForward, &QToolButton::clicked, this,
            &MailInfoForm::slotToolButtonMailInfoWindowMenuForward);
    connect(toolButtonMailInfoWindowMenuDelete, &QToolButton::clicked, this,
            &MailInfoForm::slotToolButtonMailInfoWindowMenuDelete);
    connect(pushButtonMailInfoWindowMenuExtra, &QPushButton::clicked, this,
            &MailInfoForm::slotPushButtonMailInfoWindowMenuExtra);

    // The slot is named for a click, but currentItemChanged also fires on keyboard moves and on
    // changes made by the program. Clicking the item that is already current does not fire it, and
    // the current item passed is null when the tree loses its last one.
    connect(treeWidgetMailFormBoxInfo, &QTreeWidget::currentItemChanged, this,
            &MailInfoForm::treeWidgetMailBoxItemClicked);
    connect(treeWidgetMailFormBoxInfo, &QTreeWidget::itemDoubleClicked, this,
            &MailInfoForm::slotTreeWidgetMailFormBoxInfoItemDoubleClicked);
    connect(treeWidgetMailFormBoxInfo, &QTreeWidget::customContextMenuRequested, this,
            &MailInfoForm::slotTreeWidgetMailBoxCustomContextMenuRequested);
    // Opening and closing an item share one slot, which is handed only the item; its isExpanded()
    // tells the two cases apart.
    connect(treeWidgetMailFormBoxInfo, &QTreeWidget::itemExpanded, this,
            &MailInfoForm::slotTreeWidgetMailFormBoxItemExpanded);
    connect(treeWidgetMailFormBoxInfo, &QTreeWidget::itemCollapsed, this,
            &MailInfoForm::slotTreeWidgetMailFormBoxItemExpanded);

    // One signal is connected straight to another, so the click is passed on and no code of this
    // form runs.
    connect(pushButtonAddNewAccount, &QPushButton::clicked, this, &MailInfoForm::signalShowLoginForm);
    connect(pushButtonMainWindowContact, &QPushButton::clicked, this,
            &MailInfoForm::slotPushButtonMainWindowContactClicked);
    connect(pushButtonMainWindowCalendar, &QPushButton::clicked, this,
            &MailInfoForm::slotPushButtonMainWindowCalendarClicked);

    connect(splitterMail, &QSplitter::splitterMoved, this, &MailInfoForm::slotSplitterMailMoved);

    // The first click of a double click already emits clicked, so slotTreeViewMailListClicked has
    // run by the time the double-click slot is called.
    connect(treeViewMailList, &QTreeView::clicked, this, &MailInfoForm::slotTreeViewMailListClicked);
    connect(treeViewMailList, &QTreeView::doubleClicked, this,
            &MailInfoForm::slotTreeViewMailListDoubleClicked);
    // Emitted only while the view's context-menu policy is Qt::CustomContextMenu. For an item view
    // the position is in viewport coordinates, which is what indexAt expects.
    connect(treeViewMailList, &QTreeView::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Empty space under the pointer opens no menu.
        const QModelIndex index = treeViewMailList->indexAt(pos);
        if (!index.isValid())
            return;
        // The level tells the kind of row: a date group has no parent, a mail lies below its
        // group.
        if (!index.parent().isValid())
            popupRootContextMenuForMailList(index);
        else
            popupChildContextMenuForMailList(index);
    });
    // Tied to the view's signal and not to a mouse click, so the group's picture also follows
    // keyboard use and calls of expand().
    connect(treeViewMailList, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (index.isValid() && !index.parent().isValid())
            setMailGroupIcon(index, QStringLiteral(":/Skin/brelmond_kaiaccount01.png"));
    });
    connect(treeViewMailList, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (index.isValid() && !index.parent().isValid())
            setMailGroupIcon(index, QStringLiteral(":/Skin/brelmond_shouaccount01.png"));
    });

    connect(pushButtonMailInfoWindowMenuDropDown, &QPushButton::clicked, this,
            &MailInfoForm::slotPushButtonMailInfoWindowMenuDropDownClicked);
    connect(pushButtonSearchExtension, &QPushButton::clicked, this,
            &MailInfoForm::slotPushButtonSearchExtensionClicked);

    // Unlike textEdited, textChanged also fires when the program calls setText or clear, so a
    // silent change of a search field needs its signals blocked.
    connect(lineEditSearchMail, &QLineEdit::textChanged, this,
            &MailInfoForm::slotLineEditSearchMailTextChanged);
    connect(lineEditSearchMail, &QLineEdit::customContextMenuRequested, this,
            &MailInfoForm::slotLineEditCustomContextMenuRequested);
    // The three fields share a slot whose text argument does not say which field changed.
    for (QLineEdit* field : {lineEditSender, lineEditReceiver, lineEditSubject}) {
        connect(field, &QLineEdit::textChanged, this, &MailInfoForm::slotLineEditExternSearchTextChanged);
        connect(field, &QLineEdit::customContextMenuRequested, this,
                &MailInfoForm::slotLineEditCustomContextMenuRequested);
    }
}

void MailInfoForm::slotPushButtonMainWindowMinimizeClicked()
{
    emit signalMainWindowButtonClicked(0);
}

void MailInfoForm::slotPushButtonMainWindowMaximizeClicked()
{
    // Maximise and restore both send 1, as the button does not know the window's state; its
    // pictures change only when slotMailInfoFormMaximized is called.
    emit signalMainWindowButtonClicked(1);
}

void MailInfoForm::slotPushButtonMainWindowCloseClicked()
{
    emit signalMainWindowButtonClicked(2);
}

void MailInfoForm::slotPushButtonMainWindowContactClicked()
{
    // Page numbers are counted apart from button numbers: 1 means contacts here but maximise in
    // signalMainWindowButtonClicked.
    emit signalWidgetMainMenuClicked(1);
}

void MailInfoForm::slotPushButtonMainWindowCalendarClicked()
{
    emit signalWidgetMainMenuClicked(2);
}

// True means the window has left the maximised state, the reverse of what the slot's name
// suggests. No state is kept here, so the caller must report each change.
void MailInfoForm::slotMailInfoFormMaximized(bool restored)
{
    // Back to normal size offers "maximise" again; maximised offers "restore".
    if (restored)
        setMaximizeButtonImages(QStringLiteral(":/Skin/brelmond_magnify01.png"),
                                QStringLiteral(":/Skin/brelmond_magnify02.png"),
                                QStringLiteral(":/Skin/brelmond_magnify03.png"));
    else
        setMaximizeButtonImages(QStringLiteral(":/Skin/brelmond_maximum01.png"),
                                QStringLiteral(":/Skin/brelmond_maximum02.png"),
                                QStringLiteral(":/Skin/brelmond_maximum03.png"));
}

void MailInfoForm::setMaximizeButtonImages(const QString& normal, const QString& hover, const QString& pressed)
{
    // setStyleSheet replaces the button's whole own sheet, so all three pictures are written each
    // time. While the button is held under the pointer, the hover and pressed rules both match
    // with equal weight and the later one wins; keep pressed last.
    pushButtonMainWindowMaximize->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;image:url(%1);}\n"
                       "QPushButton:hover{image:url(%2);}\n"
                       "QPushButton:pressed{image:url(%3);}")
            .arg(normal, hover, pressed));
}

#include "moc_MailInfoForm.cpp"
