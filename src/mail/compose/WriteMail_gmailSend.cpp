// The Gmail road of the send pipeline: the built file goes to a job of the
// Gmail worker instead of SMTP; the reply's message id tells whether it
// went out.
#include "mail/compose/WriteMail.h"
#include "ui_WriteMail.h"

#include "public/constants.h"
#include "public/MsgBox.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

#include <QCheckBox>
#include <QThread>
#include <QtDebug>

QString WriteMail::gmailDraftToReplace() const
{
    // A draft this window stored on the server, else the re-edited one
    // (a Gmail account's rows are keyed by the Gmail message id).
    if (!m_gmailDraftId.isEmpty())
        return m_gmailDraftId;
    return m_writeType == 4 ? m_mailId : QString();
}

void WriteMail::sendGmailMessage(const QString& recipientText, const QString& sendId)
{
    if (QThread* running = gmailWorkers.value(sendId); running && running->isRunning()) {
        qDebug().noquote() << "syncing send for " << m_currentSender;
        return;
    }
    const QString draftId = gmailDraftToReplace();
    const int job = draftId.isEmpty() ? gmailJobSend : gmailJobSendDraft;
    const QString token = m_store.accessToken(m_currentSender);
    QThread* worker = WindowFactory::instance().createThreadGmailPublic(job, m_currentSender, token, this);
    if (!worker) {
        // No Gmail worker in this build: the row stays in Sending.
        qWarning() << "compose window: no Gmail worker to send with";
        showSendFailureBox(int(jobs::SendFailure::Other));
        finishSend(false, m_sendRecipients);
        return;
    }
    worker->setObjectName(sendId);
    if (!QMetaObject::invokeMethod(worker, "initGmailSendPara", Qt::DirectConnection, Q_ARG(QString, sendId),
                                   Q_ARG(QString, draftId), Q_ARG(QString, recipientText))
        || !connect(worker, SIGNAL(signalThreadGmailPublicSendOver(QString,QString,QByteArray,QString)), this,
                    SLOT(slotThreadGmailPublicSendOver(QString,QString,QByteArray,QString)))) {
        qWarning() << "compose window: the Gmail worker does not take a send";
        worker->deleteLater();
        showSendFailureBox(int(jobs::SendFailure::Other));
        finishSend(false, m_sendRecipients);
        return;
    }
    addGmailWorker(sendId, worker);
    m_plainText.clear();
    m_sendOverGmail = true;
    m_sendStage = SendTransmitting;
    worker->start();
    runSendingBox(ui->checkBoxNewMessageEncrypt->isChecked());
}

void WriteMail::slotThreadGmailPublicSendOver(QString account, QString sendId, QByteArray reply,
                                              QString recipientText)
{
    Q_UNUSED(account);
    Q_UNUSED(recipientText);
    // The job's entry goes with its result.
    gmailWorkers.remove(sendId);
    if (m_sendStage != SendTransmitting || !m_sendOverGmail || sendId != m_sendFileId)
        return;
    const QString messageId = m_userInfo.getResultFromJsonByKey(reply, "id");
    if (QWidget* box = m_sendingBox) {
        m_sendingBox = nullptr;
        box->close();
    }
    const bool sent = !messageId.isEmpty();
    if (sent) {
        showSendSuccessBox();
        m_store.updateLocalDB(m_currentSender, mailTableName, QStringLiteral("boxtype=? WHERE mailid=?"),
                              QStringLiteral("write move to sent failed---"), {mailboxSent, m_sendId});
        // The server draft went with the send.
        m_gmailDraftId.clear();
    } else {
        qDebug().noquote() << "compose window: Gmail did not take the mail:" << QString::fromUtf8(reply.left(200));
        showSendFailureBox(int(reply.isEmpty() ? jobs::SendFailure::Unreachable : jobs::SendFailure::MailRefused));
    }
    finishSend(sent, m_sendRecipients);
}
