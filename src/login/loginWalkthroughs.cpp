// The two provider walkthroughs: page navigation only; they touch no file,
// store or network.

#include "login/loginNetEaseDlg.h"
#include "login/loginQQDlg.h"
#include "ui_loginNetEaseDlg.h"
#include "ui_loginQQDlg.h"

#include "public/windowDrag.h"

#include <QPushButton>

namespace {

void setUpWalkthroughWindow(QDialog* dialog)
{
    dialog->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    dialog->setAttribute(Qt::WA_TranslucentBackground);
    // Closing destroys the dialog, so it has to come from new, and a caller must not use its
    // pointer after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Keeps this window out of Qt's count of open windows, so closing it is not taken for the end
    // of the application.
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    dialog->setWindowIcon(QIcon(QStringLiteral(":/Skin/desktop.ico")));
    dialog->setModal(true);
    WindowDrag::install(dialog);
}

} // namespace

// ---- QQ

loginQQDlg::loginQQDlg(QWidget* parent) : QDialog(parent), ui(new Ui::loginQQDlg)
{
    // Creates the widgets, so it has to run before the first use of a ui pointer below.
    ui->setupUi(this);
    setUpWalkthroughWindow(this);
    setWindowTitle(tr("loginQQDlg_title", "loginQQDlgTitle"));
    // The two ways out differ in their result: close() ends the dialog as rejected, accept() as
    // accepted, which tells the caller that the user wants to enter the data again.
    connect(ui->pushButtonClose, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->pushButtonInputAgain, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->pushButtonOpenIMAP, &QPushButton::clicked, this, &loginQQDlg::slotPushButtonOpenIMAPClicked);
    connect(ui->pushButtonOpenQQCenter, &QPushButton::clicked, this, &loginQQDlg::slotPushButtonOpenQQCenterClicked);
    connect(ui->pushButtonBack, &QPushButton::clicked, this, &loginQQDlg::slotPushButtonBackClicked);
    // Page 0 offers the choice, pages 1 to 5 are the IMAP sequence and pages 6 to 8 the security
    // centre. The fifth IMAP page and the third centre page have no next button in this list.
    for (QPushButton* b : {ui->pushButtonPageOpenImap1Next, ui->pushButtonPageOpenImap2Next,
                           ui->pushButtonPageOpenImap3Next, ui->pushButtonPageOpenImap4Next,
                           ui->pushButtonpageOpenQQCenter1Next, ui->pushButtonpageOpenQQCenter2Next})
        connect(b, &QPushButton::clicked, this, &loginQQDlg::slotPushButtonNextClicked);
    for (QPushButton* b : {ui->pushButtonPageOpenImap2Last, ui->pushButtonPageOpenImap3Last,
                           ui->pushButtonPageOpenImap4Last, ui->pushButtonPageOpenImap5Last,
                           ui->pushButtonpageOpenQQCenter2Last, ui->pushButtonpageOpenQQCenter3Last})
        connect(b, &QPushButton::clicked, this, &loginQQDlg::slotPushButtonLastClicked);
    ui->stackedWidget->setCurrentIndex(0);
    ui->pushButtonBack->hide();
}

loginQQDlg::~loginQQDlg()
{
    delete ui;
}

void loginQQDlg::slotPushButtonOpenIMAPClicked()
{
    ui->stackedWidget->setCurrentIndex(1);
    ui->pushButtonBack->show();
}

void loginQQDlg::slotPushButtonOpenQQCenterClicked()
{
    // The centre's first page follows the five IMAP pages: 1 + 5 = 6. Adding or removing an IMAP
    // page in the form shifts this number.
    ui->stackedWidget->setCurrentIndex(6);
    ui->pushButtonBack->show();
}

void loginQQDlg::slotPushButtonBackClicked()
{
    ui->stackedWidget->setCurrentIndex(0);
    ui->pushButtonBack->hide();
}

void loginQQDlg::slotPushButtonLastClicked()
{
    // Each sequence's first page has no previous button, so this stays in it.
    ui->stackedWidget->setCurrentIndex(ui->stackedWidget->currentIndex() - 1);
}

// Needs no range check, as the last page of each sequence has no button wired to it; a step from
// page 5 would otherwise run into the centre's pages.
void loginQQDlg::slotPushButtonNextClicked()
{
    ui->stackedWidget->setCurrentIndex(ui->stackedWidget->currentIndex() + 1);
}

// ---- NetEase

loginNetEaseDlg::loginNetEaseDlg(QWidget* parent) : QDialog(parent), ui(new Ui::loginNetEaseDlg)
{
    ui->setupUi(this);
    setUpWalkthroughWindow(this);
    setWindowTitle(tr("loginNetEaseDlg_title", "loginNetEaseDlgTitle"));
    connect(ui->pushButtonClose, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->pushButtonInputAgain, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->pushButtonOpenIMAP, &QPushButton::clicked, this, &loginNetEaseDlg::slotPushButtonOpenIMAPClicked);
    connect(ui->pushButtonBack, &QPushButton::clicked, this, &loginNetEaseDlg::slotPushButtonBackClicked);
    // One previous and one next button serve all pages here, unlike in the QQ dialog, so the slots
    // below show, hide and move them to suit the page.
    connect(ui->pushButtonLast, &QPushButton::clicked, this, &loginNetEaseDlg::slotPushButtonLastClicked);
    connect(ui->pushButtonNext, &QPushButton::clicked, this, &loginNetEaseDlg::slotPushButtonNextClicked);
    ui->stackedWidget->setCurrentIndex(0);
    ui->pushButtonBack->hide();
    ui->pushButtonLast->hide();
    ui->pushButtonNext->hide();
}

loginNetEaseDlg::~loginNetEaseDlg()
{
    delete ui;
}

// Page 1 is the first step: only next is offered, since going further back is the back button's
// job.
void loginNetEaseDlg::slotPushButtonOpenIMAPClicked()
{
    ui->stackedWidget->setCurrentIndex(1);
    ui->pushButtonBack->show();
    ui->pushButtonNext->show();
    ui->pushButtonLast->hide();
}

void loginNetEaseDlg::slotPushButtonNextClicked()
{
    // i is the page being left, so the tests below name the step: 1 means 1 to 2, and 5 means 5 to
    // 6.
    const int i = ui->stackedWidget->currentIndex();
    if (i >= ui->stackedWidget->count() - 1)
        return;
    ui->stackedWidget->setCurrentIndex(i + 1);
    const QPoint next = ui->pushButtonNext->pos();
    // The previous button appears 60 pixels left of next. It is placed again on each such step
    // because an earlier visit to page 6 may have left it on next's spot.
    if (i == 1) {
        ui->pushButtonLast->show();
        ui->pushButtonLast->move(next.x() - 60, next.y());
    } else if (i == 5) {
        // Page 6 ends the sequence, so previous takes the place that next gives up.
        ui->pushButtonNext->hide();
        ui->pushButtonLast->move(next);
    }
}

// Undoes the button changes of slotPushButtonNextClicked() in the other direction. Here too i is
// the page being left.
void loginNetEaseDlg::slotPushButtonLastClicked()
{
    const int i = ui->stackedWidget->currentIndex();
    if (i <= 0)
        return;
    ui->stackedWidget->setCurrentIndex(i - 1);
    // A hidden button keeps its position, so this is valid on page 6 as well, where next is not
    // shown.
    const QPoint next = ui->pushButtonNext->pos();
    if (i == 2) {
        ui->pushButtonLast->hide();
    } else if (i == 6) {
        ui->pushButtonNext->show();
        ui->pushButtonLast->move(next.x() - 60, next.y());
    }
}

// Restores the page and the hidden buttons of the constructor. The previous button is not moved
// back, as the next step from page 1 to 2 places it.
void loginNetEaseDlg::slotPushButtonBackClicked()
{
    ui->stackedWidget->setCurrentIndex(0);
    ui->pushButtonBack->hide();
    ui->pushButtonLast->hide();
    ui->pushButtonNext->hide();
}
