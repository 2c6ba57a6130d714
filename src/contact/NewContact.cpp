/*
 * Asks for a name and one mail address and has a worker thread add them as a contact of the
 * account. A change in the address refills the completion list, and a change in either field
 * redraws the portrait. Saving checks the input, then addContact starts the worker and locks the
 * fields until slotAddContactOver receives the result: success accepts the dialog, failure shows
 * an error and leaves the input for another try. While the job runs, saving again, cancelling and
 * closing are refused.
 */
#include "contact/NewContact.h"
#include "ui_NewContact.h"

#include "login/loginSettings.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/windowFactory.h"

#include <QCloseEvent>
#include <QCompleter>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QThread>
#include <QtDebug>

namespace {

// One address, bare or in angle brackets: a list would become one broken
// contact at the server.
QString singleAddress(const QString& text)
{
    // The two escapes are the full-width semicolon and comma, as typed with a Chinese keyboard.
    static const QString separators = QStringLiteral(";,\uFF1B\uFF0C");
    int entries = 0;
    QString entry = text;
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[%1]").arg(separators)))) {
        // Empty parts do not count, so one address with a semicolon after it is still one entry,
        // while two addresses make two and are refused.
        if (part.trimmed().isEmpty())
            continue;
        ++entries;
        // Kept without its separator; with exactly one entry this is the part the address is taken
        // from.
        entry = part;
    }
    getUserAccountInfo util;
    if (entries != 1 || !util.checkMailAddressList(text))
        return QString();
    const QStringList addresses = util.getMailAddressList(entry);
    // An empty string stands for no address, several or a bad one, and the save slot treats them
    // alike.
    return addresses.isEmpty() ? QString() : addresses.first();
}

} // namespace

NewContact::NewContact(QString account, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::NewContact)
    , m_account(account)
{
    ui->setupUi(this);
    m_completionModel = new QStandardItemModel(0, 1, this);
    m_completer = new QCompleter(m_completionModel, this);

    connect(ui->pushButtonNewContactClose, SIGNAL(clicked(bool)), this, SLOT(close()));
    connect(ui->pushButtonNewContactSave, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonNewContactSaveClicked()));
    connect(ui->pushButtonNewContactCancel, SIGNAL(clicked(bool)), this, SLOT(slotPushButtonNewContactCancelClicked()));
    connect(ui->lineEditNewContactUserName, SIGNAL(textChanged(QString)), this, SLOT(slotOnDisplayPortrait()));
    connect(ui->lineEditNewContactMailAddress, SIGNAL(textChanged(QString)), this,
            SLOT(slotOnMailAddressChanged(QString)));
    connect(m_completer, SIGNAL(activated(QString)), this, SLOT(slotOnEmailChoosed(QString)));

    setWindowTitle(tr("newContact_title", "newContactTitle"));
    // Without a frame there is no title bar to drag, which is why the mouse handlers below move
    // the window.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing this dialog must not end the program, even if no other window is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The dialog deletes itself, so it must be created with new and not be used after it has
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(QStringLiteral(":/Skin/desktop.ico")));
    ui->pushButtonNewContactPortrait->setStyleSheet(
        QStringLiteral("border:none;font:18px;color:white;border-image:url(:/Skin/lock/pc_touxiang1.png)"));
    ui->pushButtonNewContactPortrait->setText(QString());
    ui->lineEditNewContactMailAddress->setCompleter(m_completer);
}

NewContact::~NewContact()
{
    delete ui;
}

// ------------------------------------------------ completion and portrait

void NewContact::slotOnMailAddressChanged(QString text)
{
    // Keeps what follows the last semicolon and precedes the first '@' in it: "x;li@ex" becomes
    // "li@ex" and then "li".
    QString prefix = text;
    if (prefix.contains(QLatin1Char(';')))
        prefix = prefix.section(QLatin1Char(';'), -1);
    if (prefix.contains(QLatin1Char('@')))
        prefix = prefix.section(QLatin1Char('@'), 0, 0);
    m_completionModel->removeRows(0, m_completionModel->rowCount());
    const int width = ui->lineEditNewContactMailAddress->width();
    QList<QStandardItem*> rows;
    for (const QString& domain : LoginSettings::current().completerDomains) {
        // Nothing is put between the two, so the domains in the settings must bring their own '@'.
        auto* item = new QStandardItem(prefix + domain);
        item->setSizeHint(QSize(width, 30));
        rows << item;
    }
    for (QStandardItem* item : qAsConst(rows))
        m_completionModel->appendRow(item);
    slotOnDisplayPortrait();
}

void NewContact::slotOnEmailChoosed(QString text)
{
    // Changing the text emits textChanged, so the completion list and the portrait follow without
    // a call here.
    ui->lineEditNewContactMailAddress->setText(text);
}

void NewContact::slotOnDisplayPortrait()
{
    QPushButton* portrait = ui->pushButtonNewContactPortrait;
    getUserAccountInfo util;
    // The same rule as the worker's: a known sender's domain, or for the
    // one provider the whole address.
    const QString icon = util.getOfficialAccountIcon(ui->lineEditNewContactMailAddress->text());
    // A known sender's icon goes before the initials; the style sheet is replaced so that the
    // round picture does not show behind it.
    if (!icon.isEmpty()) {
        portrait->setStyleSheet(QStringLiteral("QPushButton{border:none;}"));
        portrait->setText(QString());
        portrait->setIcon(QIcon(icon));
        return;
    }
    QString initials;
    int colorIndex = 0;
    util.getHeadPortraitInfo(ui->lineEditNewContactUserName->text(), initials, colorIndex);
    portrait->setStyleSheet(
        QStringLiteral("border:none;font:18px;color:%1;border-image:url(:/Skin/lock/pc_touxiang%2.png)")
            .arg(colorIndex == 0 ? QStringLiteral("#204dac") : QStringLiteral("white"))
            .arg(colorIndex));
    portrait->setText(initials);
    // Removes the icon of a known sender whose address was typed before.
    portrait->setIcon(QIcon());
}

// ------------------------------------------------------------- saving

void NewContact::slotPushButtonNewContactSaveClicked()
{
    if (isBusy())
        return;
    const QString name = ui->lineEditNewContactUserName->text();
    const QString typed = ui->lineEditNewContactMailAddress->text();
    const QString mail = singleAddress(typed);
    if (name.isEmpty() || typed.isEmpty() || mail.isEmpty()) {
        showError(tr("msg_content_accountOrMailError", "msgContentAccountOrMailError"));
        return;
    }
    addContact(mail, name);
}

void NewContact::addContact(QString mail, QString name)
{
    QThread* worker = WindowFactory::instance().createThreadContact(m_account, 1, this);
    if (!worker) {
        showError(tr("msg_content_saveContactFailed", "msgContentSaveContactFailed"));
        return;
    }
    worker->setObjectName(m_account + QStringLiteral("1"));
    // The direct call runs in this thread and finishes before start(), so the worker has its
    // contact when it begins. It goes by name because the factory returns a plain QThread.
    QMetaObject::invokeMethod(worker, "setAddContactList", Qt::DirectConnection,
                              Q_ARG(QStringList, QStringList{name + QLatin1Char('<') + mail + QLatin1Char('>')}));
    connect(worker, SIGNAL(signalThreadContactProcessOver(QString,QString)), this,
            SLOT(slotAddContactOver(QString,QString)));
    // Set before the start, so that even a very quick answer finds its job in slotAddContactOver.
    m_job = worker;
    setBusy(true);
    worker->start(QThread::InheritPriority);
}

void NewContact::slotAddContactOver(QString, QString result)
{
    // Only the job this dialog runs counts.
    if (!m_job || sender() != m_job)
        return;
    // Not a plain delete, since this slot is running on a signal of that very object.
    m_job->deleteLater();
    // The job is ended before the result is looked at, so after a failure the fields are open
    // again.
    m_job = nullptr;
    setBusy(false);
    if (result == resultSuccess) {
        accept();
        return;
    }
    showError(tr("msg_content_saveContactFailed", "msgContentSaveContactFailed"));
}

void NewContact::showError(const QString& text)
{
    m_box = new MsgBox(tr("msg_title_error", "msgTitleError"), text, MsgBoxWarning, true);
    m_box->setAttribute(Qt::WA_DeleteOnClose);
    m_box->show();
}

void NewContact::setBusy(bool busy)
{
    // The casts give the braced list a single element type. The fields are locked with the
    // buttons, so what is shown stays what is being saved.
    for (QWidget* w : {static_cast<QWidget*>(ui->pushButtonNewContactSave), static_cast<QWidget*>(ui->pushButtonNewContactCancel),
                       static_cast<QWidget*>(ui->pushButtonNewContactClose), static_cast<QWidget*>(ui->lineEditNewContactUserName),
                       static_cast<QWidget*>(ui->lineEditNewContactMailAddress)})
        w->setEnabled(!busy);
}

void NewContact::slotPushButtonNewContactCancelClicked()
{
    reject();
}

// The Escape key ends here too, without passing the disabled Cancel button.
void NewContact::reject()
{
    if (isBusy())
        return;
    QDialog::reject();
}

void NewContact::closeEvent(QCloseEvent* event)
{
    // The window manager's close too waits for the server's answer.
    if (isBusy()) {
        // An event left accepted would let the close go on, and the dialog would delete itself
        // while its job runs.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ------------------------------------------------------------ dragging

void NewContact::mousePressEvent(QMouseEvent* event)
{
    // Screen coordinates are used because positions inside the window shift as the window moves.
    m_lastX = event->globalX();
    m_lastY = event->globalY();
    QDialog::mousePressEvent(event);
}

void NewContact::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::NoButton) {
        // Moves by the step since the last event: with the window at x 100 and the pointer going
        // from 500 to 512, it goes to 112. The pointer is then stored, or the same step would be
        // added again.
        move(x() + event->globalX() - m_lastX, y() + event->globalY() - m_lastY);
        m_lastX = event->globalX();
        m_lastY = event->globalY();
    }
    QDialog::mouseMoveEvent(event);
}

void NewContact::mouseReleaseEvent(QMouseEvent* event)
{
    // Adds whatever distance the pointer covered after the last move event.
    move(x() + event->globalX() - m_lastX, y() + event->globalY() - m_lastY);
    m_lastX = event->globalX();
    m_lastY = event->globalY();
    QDialog::mouseReleaseEvent(event);
}
