#pragma once
// The small frameless dialog that adds one contact (a name and an address)
// to an account's list at the account server. The address field offers the
// typed name with the common providers' domains; the portrait previews a
// known sender's picture or the initials of the name. Save hands the
// contact to the contact worker; the dialog closes accepted only when the
// server took it. While the job runs, the fields, Save, Cancel and the
// close button are off and the dialog cannot be closed.
//
// Made on the heap, run through DialogRunner::exec, deleted when closed:
// the caller reads the result, never the dialog.

#include <QDialog>
#include <QPointer>
#include <QString>

class MsgBox;
class QCompleter;
class QStandardItemModel;
class QThread;

namespace Ui {
class NewContact;
}

class NewContact : public QDialog
{
    Q_OBJECT

public:
    NewContact(QString account, QWidget* parent = nullptr);
    ~NewContact() override;

    // Starts the add job for the contact "name<mail>".
    void addContact(QString mail, QString name);

    bool isBusy() const { return m_job != nullptr; }
    QString account() const { return m_account; }
    QStandardItemModel* completionModel() const { return m_completionModel; }
    QCompleter* completer() const { return m_completer; }

public slots:
    void slotPushButtonNewContactSaveClicked();
    void slotPushButtonNewContactCancelClicked();
    void slotOnDisplayPortrait();
    void slotOnMailAddressChanged(QString text);
    void slotOnEmailChoosed(QString text);
    void slotAddContactOver(QString jobName, QString result);
    // Escape and Cancel: refused while the job runs.
    void reject() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setBusy(bool busy);
    void showError(const QString& text);

    Ui::NewContact* ui;
    QString m_account;
    int m_lastX = 0;
    int m_lastY = 0;
    QStandardItemModel* m_completionModel = nullptr;
    QCompleter* m_completer = nullptr;
    QPointer<QThread> m_job;
    QPointer<MsgBox> m_box;
};
