/*
 * Builds a frameless warning dialog and reports the choice only through its result: OK accepts,
 * Cancel and Close reject.
 */
#include "mail/compose/BigAttachmentWarnDlg.h"
#include "ui_BigAttachmentWarnDlg.h"

#include "public/windowDrag.h"

#include <QGraphicsDropShadowEffect>
#include <QIcon>

BigAttachmentWarnDlg::BigAttachmentWarnDlg(QWidget* parent)
    : QDialog(parent), ui(new Ui::BigAttachmentWarnDlg)
{
    ui->setupUi(this);
    WindowDrag::install(this);
    connect(ui->pushButtonClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &QDialog::accept);

    setWindowTitle(tr("send_mail", "sendMail"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Lets the shadow blend with whatever lies behind the window.
    setAttribute(Qt::WA_TranslucentBackground);
    // The dialog has to be created with new, and no plain pointer to it may be used after it
    // closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowIcon(QIcon(QStringLiteral(":/Skin/desktop.ico")));

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 5);
    shadow->setColor(Qt::gray);
    shadow->setBlurRadius(8);
    ui->widgetBigAttachmentWarnMain->setGraphicsEffect(shadow);

    // Translations mark a line break with "!@#", so "a!@#b" shows as two lines.
    ui->labelMessage->setText(
        tr("bigAttachWarnDlg_message", "bigAttachWarnDlgMessage").replace(QStringLiteral("!@#"), QStringLiteral("\n")));
}

BigAttachmentWarnDlg::~BigAttachmentWarnDlg()
{
    delete ui;
}

#include "moc_BigAttachmentWarnDlg.cpp"
