#pragma once
// The frame the three security-code dialogs share: frameless, on top,
// translucent, deleted when closed, moved by dragging; error tips; and the
// wait for the account server, during which the dialog takes no input and
// cannot be closed, and after which it checks that it still exists.

#include "securityCode/securityCodeState.h"

#include <QDialog>
#include <QPointer>

class QToolButton;

class SecurityCodeDialog : public QDialog
{
    Q_OBJECT
public:
    // True while a request of this dialog waits for its reply.
    bool isWaiting() const { return waiting; }

    // A close, accept or reject asked for while a request waits is carried
    // out once the wait is over.
    void done(int result) override;

protected:
    explicit SecurityCodeDialog(QWidget* parent);

    // content: the widget that holds everything, disabled during a wait.
    void applyFrame(const QString& title, QWidget* content);
    void prepareTip(QToolButton* tip);
    static void showTip(QToolButton* tip, const QString& text);

    // Runs one blocking request. False when the caller must stop at once:
    // another request already waits, the dialog was deleted meanwhile, or a
    // close asked for during the wait has now been carried out.
    template <class Request>
    bool waitForServer(Request&& request, securityCode::Outcome& outcome)
    {
        if (waiting)
            return false;
        QPointer<SecurityCodeDialog> self(this);
        setWaiting(true);
        outcome = request();
        if (!self)
            return false;
        return endWait();
    }

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setWaiting(bool on);
    bool endWait();

    QWidget* content = nullptr;
    bool waiting = false;
    int pendingResult = -1;
    QPointer<QWidget> focusBeforeWait;
};
