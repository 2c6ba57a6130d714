#pragma once
// Asks whether attachments too large for one mail go through the cloud
// transfer instead. Frameless, always on top; run modally by the compose
// window's Send (through DialogRunner), deleted when it closes.
// Accepted: "Oversized Attach"; rejected: Cancel or Close.

#include <QDialog>

namespace Ui {
class BigAttachmentWarnDlg;
}

class BigAttachmentWarnDlg : public QDialog
{
    Q_OBJECT

public:
    explicit BigAttachmentWarnDlg(QWidget* parent = nullptr);
    ~BigAttachmentWarnDlg() override;

private:
    Ui::BigAttachmentWarnDlg* ui;
};
