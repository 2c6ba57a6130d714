// Drafts of the compose window: the save button and auto-save ask the page
// for its content; a POP3 account keeps the draft as a local row, an IMAP
// account also hands the built message to the mail list for the server's
// Drafts folder, a Gmail account stores it through a Gmail job (created
// once, then updated by its message id).
//
// One save runs at a time; content that arrives meanwhile waits and is
// saved next, so ticks never pile up copies.
#include "mail/compose/WriteMail.h"
#include "ui_WriteMail.h"

#include "mail/shared/accountKind.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/installSettings.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtDebug>

#include <algorithm>

namespace {

void removeDraftFiles(const QString& fileId)
{
    if (fileId.isEmpty())
        return;
    QFile::remove(ThreadPublic::messageFilePath(fileId));
    QFile::remove(appDataPath + QStringLiteral("/tmp/") + fileId + QStringLiteral(".brelmond"));
}

} // namespace

void WriteMail::setUpDrafts()
{
    connect(ui->toolButtonNewMessageSaveDraft, &QToolButton::clicked, this,
            &WriteMail::slotNewMessageSaveDraftButtonClicked);
    connect(this, &WriteMail::signalDraftContentAnswered, this, &WriteMail::slotDraftContentAnswered);
}

void WriteMail::requestDraftContent()
{
    // Every save its own id; two in the same millisecond would share a file.
    QDateTime now = QDateTime::currentDateTime();
    QString saveId = now.toString(timeStampIdFormat);
    while (saveId <= m_lastSaveId) {
        now = now.addMSecs(1);
        saveId = now.toString(timeStampIdFormat);
    }
    m_lastSaveId = saveId;
    getContentForDraft(saveId);
}

void WriteMail::slotNewMessageSaveDraftButtonClicked()
{
    if (isSending())
        return;
    closeAfterDraftSave = true;
    m_draftAskedByUser = true;
    addPendingAddresses();
    requestDraftContent();
}

void WriteMail::slotAutoSaveTimeOut()
{
    // A draft would replace the Sending row; the timer is off then anyway,
    // but a tick may already be queued.
    if (isSending())
        return;
    // Typed recipient text stays where it is: the user is still writing.
    requestDraftContent();
}

void WriteMail::slotDraftContentAnswered(QString html, QString saveId)
{
    // The content as it is now, with the page's change reports so far.
    const ContentMark mark = contentMark();
    if (m_draftBusy) {
        // The newest content wins; the one it replaces was never stored.
        m_queuedSaveId = saveId;
        m_queuedHtml = html;
        m_queuedMark = mark;
        return;
    }
    saveDraft(saveId, html, mark);
}

void WriteMail::saveDraft(const QString& saveId, const QString& html, const ContentMark& mark)
{
    if (isSending()) {
        qDebug() << "compose window: draft not saved while the mail is being sent";
        return;
    }
    m_draftBusy = true;
    QPointer<WriteMail> self(this);
    switch (accountKind::kindOf(m_currentSender)) {
    case accountKind::Kind::Gmail:
        buildDraftFile(saveId, html, [self, saveId, html, mark](const OutgoingBuildResult& r) {
            if (self)
                self->draftBuiltForGmail(r, saveId, html, mark);
        });
        return;
    case accountKind::Kind::Imap:
        buildDraftFile(saveId, html, [self, saveId, html, mark](const OutgoingBuildResult& r) {
            if (self)
                self->draftBuiltForImap(r, saveId, html, mark);
        });
        return;
    case accountKind::Kind::Pop3:
    case accountKind::Kind::Unknown:
        break;
    }
    // Kept here only: the first save names the row, later ones replace it.
    saveMailToLocalDB(mailboxDrafts, saveId, m_mailId, html);
    contentSaved(mark);
    draftSaveEnded(true);
}

void WriteMail::buildDraftFile(const QString& saveId, const QString& html,
                               std::function<void(const OutgoingBuildResult&)> done)
{
    OutgoingMail mail = outgoingMail(html);
    mail.sendId = saveId;
    // The page hands only the HTML for a draft.
    mail.plainText = QTextDocumentFragment::fromHtml(html).toPlainText();
    const bool encrypt = ui->checkBoxNewMessageEncrypt->isChecked();
    OutgoingEncryption enc;
    if (encrypt) {
        // The teaser links the id of this save.
        enc = outgoingEncryption(saveId);
        if (enc.publicKey.isEmpty() || enc.privateKey.isEmpty()) {
            OutgoingBuildResult none;
            none.failure = OutgoingBuildResult::Failure::NoKeys;
            none.errorText = QStringLiteral("no key pair for %1").arg(m_currentSender);
            done(none);
            return;
        }
    }
    QDir().mkpath(appDataPath + QStringLiteral("/tmp"));
    const QString path = ThreadPublic::messageFilePath(saveId);
    const QString folder = QFileInfo(path).absolutePath();
    auto* result = new OutgoingBuildResult;
    QThread* builder = QThread::create([mail, path, folder, encrypt, enc, result] {
        *result = encrypt ? outgoing::writeEncryptedMailFile(mail, enc, folder) : outgoing::writeMailFile(mail, path);
    });
    connect(builder, &QThread::finished, this, [builder, result, done] {
        const OutgoingBuildResult r = *result;
        delete result;
        builder->deleteLater();
        done(r);
    });
    builder->start();
}

void WriteMail::draftBuildFailed(const OutgoingBuildResult& result, const QString& saveId, const QString& html)
{
    qWarning().noquote() << "compose window: the draft was not built:" << result.errorText;
    removeDraftFiles(result.sendId);
    // Nothing typed is lost: the row keeps the mail on this computer. It
    // is no finished save, so closing still asks and the next tick tries
    // again.
    saveMailToLocalDB(mailboxDrafts, saveId, m_mailId, html);
    // An auto-save tells once per window; the button every time it fails.
    if (m_draftAskedByUser || !m_draftFailureTold) {
        m_draftFailureTold = true;
        showBuildFailureBox(result, tr("msg_content_draftBuildFailed", "msgContentDraftBuildFailed"));
    } else if (result.failure == OutgoingBuildResult::Failure::NoKeys && !keyPairWorkers.contains(m_currentSender)) {
        // Quietly: the next tick finds the keys.
        startThreadGetRSA(m_currentSender);
    }
    // Told; a tick that succeeds later does not close the window for it.
    closeAfterDraftSave = false;
    m_draftAskedByUser = false;
    m_draftBusy = false;
    m_queuedSaveId.clear();
    m_queuedHtml.clear();
}

bool WriteMail::draftBuildUsable(const OutgoingBuildResult& result, const QString& saveId, const QString& html)
{
    if (!result.ok) {
        draftBuildFailed(result, saveId, html);
        return false;
    }
    // A send that began while the file was built owns the mail now.
    if (isSending()) {
        removeDraftFiles(result.sendId);
        draftSaveEnded(false);
        return false;
    }
    return true;
}

bool WriteMail::isDraftCopyUploading(const QString& rowId) const
{
    return !rowId.isEmpty() && std::find(m_uploadingDrafts.cbegin(), m_uploadingDrafts.cend(), rowId) != m_uploadingDrafts.cend();
}

QString WriteMail::earlierDraftName() const
{
    // A copy still on its way up is known to the mail list by its file.
    for (auto it = m_uploadingDrafts.constBegin(); it != m_uploadingDrafts.constEnd(); ++it)
        if (it.value() == m_mailId)
            return it.key();
    return m_mailId;
}

void WriteMail::draftBuiltForImap(const OutgoingBuildResult& result, const QString& saveId, const QString& html,
                                  const ContentMark& mark)
{
    if (!draftBuildUsable(result, saveId, html))
        return;
    const QString earlier = earlierDraftName();
    // The new copy gets a row of its own, which the upload re-keys to the
    // server's id; the mail list drops the earlier copy once it is up.
    saveMailToLocalDB(mailboxDrafts, saveId, QString(), html);
    m_uploadingDrafts.insert(result.sendId, saveId);
    emit signalSendDraft(m_currentSender, result.sendId, earlier);
    contentSaved(mark);
    draftSaveEnded(true);
}

void WriteMail::slotDraftMailIdChanged(QString account, QString localMailId, QString serverMailId)
{
    if (account != m_currentSender || serverMailId.isEmpty())
        return;
    const auto it = m_uploadingDrafts.find(localMailId);
    if (it == m_uploadingDrafts.end())
        return;
    const QString rowId = it.value();
    m_uploadingDrafts.erase(it);
    // Only the newest copy is the window's; an older one is on its way out.
    if (m_mailId == rowId)
        m_mailId = serverMailId;
}

void WriteMail::draftBuiltForGmail(const OutgoingBuildResult& result, const QString& saveId, const QString& html,
                                   const ContentMark& mark)
{
    if (!draftBuildUsable(result, saveId, html))
        return;
    m_gmailDraftMark = mark;
    saveMailToLocalDB(mailboxDrafts, saveId, m_mailId, html);
    const QString earlier = gmailDraftToReplace();
    const int job = earlier.isEmpty() ? gmailJobCreateDraft : gmailJobUpdateDraft;
    const QString token = m_store.accessToken(m_currentSender);
    QThread* worker = WindowFactory::instance().createThreadGmailPublic(job, m_currentSender, token, this);
    const bool wired = worker
                       && QMetaObject::invokeMethod(worker, "initGmailSendPara", Qt::DirectConnection,
                                                    Q_ARG(QString, result.sendId), Q_ARG(QString, earlier),
                                                    Q_ARG(QString, QString()))
                       && connect(worker, SIGNAL(signalThreadGmailPublicSendOver(QString,QString,QByteArray,QString)),
                                  this, SLOT(slotThreadGmailPublicDraftOver(QString,QString,QByteArray,QString)));
    if (!wired) {
        // Kept locally; the server copy waits for the next save.
        qWarning() << "compose window: no Gmail worker to store the draft with";
        if (worker)
            worker->deleteLater();
        removeDraftFiles(result.sendId);
        draftSaveEnded(true);
        return;
    }
    worker->setObjectName(result.sendId);
    m_gmailDraftJobId = result.sendId;
    addGmailWorker(result.sendId, worker);
    worker->start();
}

void WriteMail::slotThreadGmailPublicDraftOver(QString account, QString fileId, QByteArray reply, QString unused)
{
    Q_UNUSED(account);
    Q_UNUSED(unused);
    gmailWorkers.remove(fileId);
    if (fileId.isEmpty() || fileId != m_gmailDraftJobId)
        return;
    m_gmailDraftJobId.clear();
    removeDraftFiles(fileId);
    const QString messageId = m_userInfo.getResultFromJsonByKeyForTwoLayer(reply, "message", "id");
    if (isSending()) {
        // The row is the Sending one now; it keeps its id.
        qDebug() << "compose window: a draft stored while the mail is being sent";
    } else if (messageId.isEmpty()) {
        qDebug().noquote() << "compose window: Gmail did not store the draft:" << QString::fromUtf8(reply.left(200));
    } else {
        // Gmail rows are keyed by the message id; the next save replaces
        // this message instead of adding one.
        if (!m_mailId.isEmpty() && m_mailId != messageId)
            m_store.takeServerIdForDraft(m_currentSender, m_mailId, messageId, mailboxDrafts);
        m_mailId = messageId;
        m_gmailDraftId = messageId;
        contentSaved(m_gmailDraftMark);
    }
    draftSaveEnded(true);
}

void WriteMail::draftSaveEnded(bool stored)
{
    m_draftBusy = false;
    if (!m_queuedSaveId.isEmpty()) {
        const QString id = m_queuedSaveId;
        const QString html = m_queuedHtml;
        const ContentMark mark = m_queuedMark;
        m_queuedSaveId.clear();
        m_queuedHtml.clear();
        saveDraft(id, html, mark);
        return;
    }
    // The save button closes once its content is stored; an answer the page
    // still owes comes first.
    if (stored && closeAfterDraftSave && m_pendingDraftIds.isEmpty()) {
        m_draftAskedByUser = false;
        close();
    }
}
