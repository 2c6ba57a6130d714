#pragma once
// The progress of one big-attachment upload: a frameless window without
// owner, always on top, fed by the transfer worker's progress. Cancel and
// Close ask for the upload's stop (signalCancelUploadFileManual) and hide
// the window; it is released once it closes or was cancelled.

#include <QDialog>
#include <QString>

namespace Ui {
class FileTransferProgress;
}

class FileTransferProgress : public QDialog
{
    Q_OBJECT

public:
    FileTransferProgress(bool encrypted, QString jobId, QWidget* parent = nullptr);
    ~FileTransferProgress() override;

    QString jobId() const { return m_jobId; }

signals:
    void signalCancelUploadFileManual(QString jobId);

public slots:
    void slotUpdateTotalProgress(int percent);
    void slotFormClose();

private:
    Ui::FileTransferProgress* ui;
    QString m_jobId;
};
