/*
 * Shows the progress of one upload job in a non-modal window that is deleted when it closes. The
 * constructor sets the bar to 0 and picks the first hint by whether the job is encrypted;
 * slotUpdateTotalProgress() then moves the bar. Cancel and Close both end in slotFormClose(),
 * which does not stop the upload itself but emits the job id for a receiver to act on.
 */
#include "mail/compose/FileTransferProgress.h"
#include "ui_FileTransferProgress.h"

#include "public/windowDrag.h"

#include <QGraphicsDropShadowEffect>
#include <QIcon>

FileTransferProgress::FileTransferProgress(bool encrypted, QString jobId, QWidget* parent)
    : QDialog(parent), ui(new Ui::FileTransferProgress), m_jobId(std::move(jobId))
{
    ui->setupUi(this);
    WindowDrag::install(this);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &FileTransferProgress::slotFormClose);
    connect(ui->pushButtonClose, &QPushButton::clicked, this, &FileTransferProgress::slotFormClose);
    connect(ui->pushButtonMinimize, &QPushButton::clicked, this, &QWidget::showMinimized);

    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_QuitOnClose, false);
    // Nobody keeps the window: the worker's end closes it, and that is
    // its end.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    const QString title = tr("fileTransferProgress_title", "fileTransferProgressTitle");
    setWindowTitle(title);
    ui->labelProgressBarTitle->setText(title);
    setWindowIcon(QIcon(QStringLiteral(":/Skin/desktop.ico")));

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(Qt::darkGray);
    shadow->setBlurRadius(10);
    ui->widgetProgressBarMain->setGraphicsEffect(shadow);

    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(0);
    ui->labelProgressTip->setText(
        encrypted ? tr("fileTransferProgress_contentTipEncrypt", "fileTransferProgressContentTipEncrypt")
                  : tr("fileTransferProgress_contentTipPlain", "fileTransferProgressContentTipPlain"));
}

FileTransferProgress::~FileTransferProgress()
{
    delete ui;
}

// QProgressBar ignores a value outside its range, so 130 would leave the bar where it was;
// clamped, it shows 100. The first call also replaces the opening hint with the upload text.
void FileTransferProgress::slotUpdateTotalProgress(int percent)
{
    ui->progressBar->setValue(qBound(0, percent, 100));
    ui->labelProgressTip->setText(tr("fileTransferProgress_uploadProgress", "fileTransferProgressUploadProgress"));
}

void FileTransferProgress::slotFormClose()
{
    // Emitted while the window still exists, since m_jobId belongs to it.
    emit signalCancelUploadFileManual(m_jobId);
    reject();
    // A worker stopped while it still encrypts never reports its end, so
    // the hidden window would wait for nothing.
    deleteLater();
}

#include "moc_FileTransferProgress.cpp"
