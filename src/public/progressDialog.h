#pragma once
// Receive-progress window of one mail account: counts the mails of a run
// ("tip(k/n)"), shows the mail being downloaded on a thin bar and lets the
// user cancel. It knows nothing of mail; its owner feeds it through the slots
// and keeps it (hidden between runs) for the account's whole life.

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QString>

class QLabel;
class QMouseEvent;
class QProgressBar;
class QPushButton;
class QWidget;

namespace Ui {
class progressDialog;
}

// Progress shown on the window's taskbar button. The desktops this build
// runs on have no per-window taskbar progress, so it only keeps the state
// that would be shown.
class TaskbarProgress : public QObject
{
    Q_OBJECT
public:
    explicit TaskbarProgress(QObject* parent = nullptr) : QObject(parent) {}
    void setVisible(bool visible) { shown = visible; }
    void setRange(int minimum, int maximum) { min = minimum; max = maximum; }
    void setValue(int v) { current = v; }
    bool isVisible() const { return shown; }
    int minimum() const { return min; }
    int maximum() const { return max; }
    int value() const { return current; }

private:
    bool shown = false;
    int min = 0;
    int max = 100;
    int current = 0;
};

class TaskbarButton : public QObject
{
    Q_OBJECT
public:
    explicit TaskbarButton(QWidget* window);
    TaskbarProgress* progress() const { return indicator; }

private:
    TaskbarProgress* indicator;
};

class progressDialog : public QDialog
{
    Q_OBJECT

public:
    progressDialog(int totalCount, const QString& accountName, QWidget* parent = nullptr);
    ~progressDialog() override;

    // Both bars back to 0 and the default tip (or the last run's failure,
    // while there is one); called when a run ends.
    void resetProgressBar();
    // Why the account's last run failed, shown whenever no run is counting;
    // empty after a run that went through.
    void setLastFailure(const QString& failure);
    QString lastFailure() const { return failureText; }

signals:
    void signalCancelProgressBarManual();

public slots:
    void slotUpdateTotalNum(int total, const QString& tip);
    void slotUpdateByOneStep(const QString& tip);
    void slotUpdateSingleMailProgressBar(int percent);
    void slotFormClose();

private:
    Ui::progressDialog* ui;
    QWidget* widgetProgressBarMain;
    QProgressBar* progressBar;
    QProgressBar* progressBarForSingleMail;
    QLabel* labelProgressTip;
    QLabel* labelProgressBarTitle;
    QLabel* labelProgressMovie;
    QLabel* labelUserAccount;
    QPushButton* pushButtonCancel;
    QPushButton* pushButtonClose;
    QPushButton* pushButtonMinimize;
    int totalCount;
    QString failureText;
    bool counting = false;
    QRect tipGeometry;
    Qt::Alignment tipAlignment;
    TaskbarButton* taskbarButton = nullptr;
    TaskbarProgress* taskbarProgress = nullptr;
};
