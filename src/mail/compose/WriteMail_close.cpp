// Closing the compose window: a window holding something not saved asks
// first (save as a draft, discard, go back); the geometry is kept, the
// workers are told to stop, and those still running are handed to the
// worker keeper, so a stalled send or upload never holds up the close. A
// send the keeper takes over still files its row by the server's answer.
#include "mail/compose/WriteMail.h"
#include "ui_WriteMail.h"

#include "mail/shared/workerKeeper.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/operateDB.h"
#include "thread/ThreadPublic.h"

#include <QCloseEvent>
#include <QCompleter>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSettings>
#include <QTimer>

namespace {
const char* const settingsOrganisation = "Morvane";
const char* const settingsApplication = "Tavix";
} // namespace

QString WriteMail::fieldsSnapshot() const
{
    QStringList parts;
    for (int i = FieldTo; i <= FieldBcc; ++i) {
        const RecipientField f = field(i);
        parts << getAddressesOfList(f.list).join(QLatin1Char(';')) << f.entry->text();
    }
    parts << ui->lineEditNewMessageSubject->text() << attachmentPaths.join(QLatin1Char('\n'));
    return parts.join(QChar(0x1f));
}

bool WriteMail::hasUnsavedChanges() const
{
    // A mail on its way is in the Sending box already.
    if (m_sendStage != SendIdle)
        return false;
    return m_editorChanges > m_savedChanges || fieldsSnapshot() != m_savedFields;
}

void WriteMail::slotEditorContentChanged()
{
    // The page reports once per change after each answer with its content,
    // so a report after an answer means the answer does not hold it.
    ++m_editorChanges;
}

void WriteMail::contentSaved(const ContentMark& mark)
{
    // A later save may have finished first.
    if (mark.changes < m_savedChanges)
        return;
    m_savedChanges = mark.changes;
    m_savedFields = mark.fields;
}

void WriteMail::resetSavedContent()
{
    m_savedChanges = m_editorChanges;
    m_savedFields = fieldsSnapshot();
}

void WriteMail::closeEvent(QCloseEvent* event)
{
    if (!m_closeConfirmed && hasUnsavedChanges()) {
        auto* box = new MsgBox(tr("msg_title_confirm ", "msgTitleConfirm"),
                               tr("msg_content_closeUnsaved", "msgContentCloseUnsaved"), MsgBoxQuestion, false,
                               false, this);
        box->setObjectName(QStringLiteral("closeUnsavedBox"));
        box->setOKButtonText(tr("msg_okButton_saveDraft", "msgOkButtonSaveDraft"));
        box->setOtherChoice(tr("msg_okButton_discard", "msgOkButtonDiscard"));
        box->setCancelButtonText(tr("msg_okButton_goBack", "msgOkButtonGoBack"));
        keepAsCurrentBox(box);
        const QPointer<WriteMail> self(this);
        const int choice = DialogRunner::exec(box);
        if (!self)
            return;
        if (choice == CloseSaveDraft) {
            // The window closes once the draft is stored; a failed save
            // says why and keeps it open.
            event->ignore();
            slotNewMessageSaveDraftButtonClicked();
            return;
        }
        if (choice != CloseDiscard) {
            event->ignore();
            return;
        }
    }
    QSettings registry{QString::fromLatin1(settingsOrganisation), QString::fromLatin1(settingsApplication)};
    registry.setValue(QStringLiteral("WriteMailWindow/geometry"), saveGeometry());
    event->accept();
}

WriteMail::~WriteMail()
{
    delete completer;
    completer = nullptr;
    m_autoSaveTimer->stop();
    delete m_autoSaveTimer;
    m_autoSaveTimer = nullptr;
    stopAllThreads();
    handOverRunningWorkers();
    delete ui;
}

void WriteMail::stopAllThreads()
{
    // A send under way stops before the mail's final dot, or ends with the
    // server's answer; the keeper files the row by it.
    for (ThreadPublic* w : QMap<QString, ThreadPublic*>(smtpWorkers))
        if (w && w->isRunning())
            w->cancelTransferByManual();
    for (QThread* w : QMap<QString, QThread*>(gmailWorkers))
        if (w && w->isRunning())
            QMetaObject::invokeMethod(w, "stopThreadByManual", Qt::DirectConnection);
    for (ThreadPublic* w : QMap<QString, ThreadPublic*>(keyPairWorkers))
        if (w && w->isRunning())
            w->slotStopThreadByManual();
    for (QThread* w : QMap<QString, QThread*>(cloudWorkers))
        if (w && w->isRunning())
            QMetaObject::invokeMethod(w, "slotStopThreadByManual", Qt::DirectConnection,
                                      Q_ARG(QString, w->objectName()));
}

void WriteMail::handOverRunningWorkers()
{
    QList<QThread*> all;
    // A send still in the map has not been heard from here: its row
    // follows what the job says, now or when its run ends.
    for (auto it = smtpWorkers.constBegin(); it != smtpWorkers.constEnd(); ++it) {
        ThreadPublic* w = it.value();
        if (!w || w->parent() != this)
            continue;
        const QString account = m_currentSender;
        const QString fileId = it.key();
        // The row carries the id without the encryption's ending.
        const QString rowId = fileId == m_sendFileId ? m_sendId : fileId;
        const QPointer<ThreadPublic> job(w);
        auto finish = [job, account, fileId, rowId] {
            QFile::remove(ThreadPublic::messageFilePath(fileId));
            if (job && job->sendOutcome() == 1)
                operateDB().updateLocalDB(account, mailTableName, QStringLiteral("boxtype=? WHERE mailid=?"),
                                          QStringLiteral("write move to sent failed---"), {mailboxSent, rowId});
        };
        if (w->isRunning())
            WorkerKeeper::instance().adopt(w, finish);
        else
            finish();
    }
    for (QThread* w : qAsConst(gmailWorkers))
        all << w;
    for (ThreadPublic* w : qAsConst(keyPairWorkers))
        all << w;
    for (QThread* w : qAsConst(cloudWorkers))
        all << w;
    for (QThread* w : qAsConst(all)) {
        // Ended ones go with the window's children; a running one would
        // make its destructor wait, so the keeper takes it.
        if (w && w->parent() == this && w->isRunning())
            WorkerKeeper::instance().adopt(w);
    }
    smtpWorkers.clear();
    gmailWorkers.clear();
    keyPairWorkers.clear();
    cloudWorkers.clear();
}

void WriteMail::addSmtpWorker(const QString& sendId, ThreadPublic* worker)
{
    smtpWorkers.insert(sendId, worker);
}

void WriteMail::addGmailWorker(const QString& sendId, QThread* worker)
{
    gmailWorkers.insert(sendId, worker);
}

void WriteMail::addCloudWorker(const QString& jobId, QThread* worker)
{
    cloudWorkers.insert(jobId, worker);
}
