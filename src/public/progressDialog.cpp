/*
 * Shows the progress of one receive run in a frameless window and passes the user's wish to stop
 * on as a signal. slotUpdateTotalNum starts a run and must come before the calls of
 * slotUpdateByOneStep, which count up and finally close the window; resetProgressBar ends the run.
 * The counting flag set between these two keeps setLastFailure from overwriting a running count.
 * The tip label serves both the count and the failure text, so its layout is switched back and
 * forth.
 */
#include "public/progressDialog.h"
#include "public/windowDrag.h"
#include "ui_progressDialog.h"

#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QtDebug>

// The indicator is a child of this object and dies with it, so pointers obtained from progress()
// must be dropped when the button is deleted.
TaskbarButton::TaskbarButton(QWidget* window)
    : QObject(window)
    , indicator(new TaskbarProgress(this))
{
}

progressDialog::progressDialog(int totalCount, const QString& accountName, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::progressDialog)
    , totalCount(totalCount)
{
    ui->setupUi(this);
    WindowDrag::install(this);
    // The widgets are looked up by their object names in the form. findChild returns null for a
    // name that does not exist, and the pointers are used unchecked below, so renaming a widget in
    // the form requires the same change here.
    widgetProgressBarMain = findChild<QWidget*>(QStringLiteral("widgetProgressBarMain"));
    progressBar = findChild<QProgressBar*>(QStringLiteral("progressBar"));
    progressBarForSingleMail = findChild<QProgressBar*>(QStringLiteral("progressBarForSingleMail"));
    labelProgressTip = findChild<QLabel*>(QStringLiteral("labelProgressTip"));
    labelProgressBarTitle = findChild<QLabel*>(QStringLiteral("labelProgressBarTitle"));
    labelProgressMovie = findChild<QLabel*>(QStringLiteral("labelProgressMovie"));
    labelUserAccount = findChild<QLabel*>(QStringLiteral("labelUserAccount"));
    pushButtonCancel = findChild<QPushButton*>(QStringLiteral("pushButtonCancel"));
    pushButtonClose = findChild<QPushButton*>(QStringLiteral("pushButtonClose"));
    pushButtonMinimize = findChild<QPushButton*>(QStringLiteral("pushButtonMinimize"));

    connect(pushButtonCancel, &QPushButton::clicked, this, &progressDialog::slotFormClose);
    connect(pushButtonClose, &QPushButton::clicked, this, &progressDialog::slotFormClose);
    connect(pushButtonMinimize, &QPushButton::clicked, this, &QWidget::showMinimized);

    // The owner keeps and reuses the dialog, so closing only hides it.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing this window must not count as closing the application's last window.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setModal(false);
    const QString title = tr("progress_title", "progressTitle") + accountName;
    setWindowTitle(title);
    setWindowIcon(QIcon(QStringLiteral(":/Skin/desktop.ico")));

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setColor(Qt::darkGray);
    shadow->setOffset(0, 0);
    widgetProgressBarMain->setGraphicsEffect(shadow);

    auto* movie = new QMovie(QStringLiteral(":/Skin/shouqu.gif"), QByteArray(), this);
    labelProgressMovie->setMovie(movie);
    movie->start();

    labelProgressBarTitle->setText(title);
    labelUserAccount->setText(accountName);

    progressBar->setRange(0, totalCount);
    progressBar->setValue(0);
    progressBar->hide();
    progressBarForSingleMail->setRange(0, 100);
    progressBarForSingleMail->setValue(0);
    // The layout from the form is remembered here, because a failure text changes it and the next
    // run needs it back.
    tipGeometry = labelProgressTip->geometry();
    tipAlignment = labelProgressTip->alignment();
}

progressDialog::~progressDialog()
{
    delete taskbarButton;
    delete ui;
}

void progressDialog::resetProgressBar()
{
    progressBar->setValue(0);
    progressBarForSingleMail->setValue(0);
    // Cleared before the label is filled: from here on, setLastFailure may refresh the window at
    // once.
    counting = false;
    const bool failed = !failureText.isEmpty();
    // A failure may be long: it takes the room of the bars, wrapped.
    labelProgressTip->setWordWrap(failed);
    labelProgressTip->setGeometry(failed ? QRect(140, 55, 321, 95) : tipGeometry);
    labelProgressTip->setAlignment(failed ? Qt::AlignLeft | Qt::AlignVCenter : tipAlignment);
    progressBarForSingleMail->setVisible(!failed);
    if (failed)
        progressBar->hide();
    labelProgressTip->setText(failed ? tr("progress_lastFailure", "progressLastFailure").arg(failureText)
                                     : tr("progress_content", "progressContent"));
}

void progressDialog::setLastFailure(const QString& failure)
{
    failureText = failure;
    // A run that is counting keeps its count; the failure shows when it ends.
    if (!counting)
        resetProgressBar();
}

void progressDialog::slotUpdateTotalNum(int total, const QString& tip)
{
    // With a total of 0 the bar stays hidden; Qt would show a range of 0 to 0 as an endless busy
    // bar.
    progressBar->setVisible(total >= 1);
    progressBar->setRange(0, total);
    progressBar->setValue(0);
    totalCount = total;
    counting = true;
    labelProgressTip->setWordWrap(false);
    labelProgressTip->setGeometry(tipGeometry);
    labelProgressTip->setAlignment(tipAlignment);
    progressBarForSingleMail->show();

    const QString text = tip.isEmpty() ? tr("progress_content", "progressContent") : tip;
    labelProgressTip->setText(text + QStringLiteral("(0/%1)").arg(total));

    // One button per run; the previous run's would only show a stale count.
    delete taskbarButton;
    taskbarButton = nullptr;
    taskbarProgress = nullptr;
    if (total >= 1) {
        taskbarButton = new TaskbarButton(this);
        taskbarProgress = taskbarButton->progress();
        taskbarProgress->setVisible(true);
        taskbarProgress->setRange(0, total);
    }
}

void progressDialog::slotUpdateByOneStep(const QString& tip)
{
    // The window closes on the call after the last step, not on the last step itself. With a total
    // of 3, three calls show (1/3) to (3/3) and the fourth accepts the dialog. With a total of 0
    // the first call does.
    if (progressBar->value() + 1 > progressBar->maximum()) {
        qDebug() << "progress update over";
        accept();
        return;
    }
    const QString text = tip.isEmpty() ? tr("progress_content", "progressContent") : tip;
    const int value = progressBar->value() + 1;
    progressBar->setValue(value);
    labelProgressTip->setText(text + QStringLiteral("(%1/%2)").arg(value).arg(totalCount));
    // Null before the first run and in a run without mails.
    if (taskbarProgress)
        taskbarProgress->setValue(value);
}

void progressDialog::slotUpdateSingleMailProgressBar(int percent)
{
    progressBarForSingleMail->setValue(percent);
}

void progressDialog::slotFormClose()
{
    // The owner may delete the dialog when it hears of the cancel.
    QPointer<progressDialog> self(this);
    // With a direct connection the owner's slot runs inside this emit, so the dialog may be gone
    // on return; the QPointer is null then and no member may be touched.
    emit signalCancelProgressBarManual();
    if (self)
        reject();
}

#include "moc_progressDialog.cpp"
