// Opening the compose window from the mail page.
#include "mail/MailInfoForm.h"

#include "public/windowFactory.h"

#include <QSqlRecord>
#include <QWidget>

void MailInfoForm::slotToolButtonMailInfoWindowMenuWrite()
{
    openWriteMailWindow(QSqlRecord(), 0, currentBox, currentAccount);
}

void MailInfoForm::openWriteMailWindow(const QSqlRecord& mail, int mode, QString box, QString account)
{
    QWidget* window = WindowFactory::instance().createWriteMail(mail, mode, box, account, nullptr);
    if (!window)
        return;
    // The window is top-level and deletes itself when it closes.
    connect(window, SIGNAL(signalSendMailOver(QString,bool,QStringList)), this,
            SLOT(slotSendMailOverProcess(QString,bool,QStringList)));
    connect(window, SIGNAL(signalSendDraft(QString,QString,QString)), this,
            SLOT(slotSendDraftProcess(QString,QString,QString)));
    window->show();
}
