// The send pipeline of the compose window: the page's plain text and HTML,
// the Sending row, the mail file built on a worker thread, the SMTP job and
// its result.

#include "mail/compose/WriteMail.h"
#include "ui_WriteMail.h"

#include "mail/shared/accountKind.h"
#include "mail/message/outgoingMessage.h"
#include "public/constants.h"
#include "public/MsgBox.h"
#include "public/dialogRunner.h"
#include "login/loginSettings.h"
#include "public/installPaths.h"
#include "public/installSettings.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QFileInfo>
#include <QtDebug>

namespace {

QString readTeaserPage(const QString& name)
{
    // The user's copy first (start-up lays it out), else the installed one.
    for (const QString& path : {appDataPath + QStringLiteral("/template/") + name,
                                installPath(QStringLiteral("template/") + name)}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
    }
    return QString();
}

} // namespace

MsgBox* WriteMail::showSendBox(const QString& title, const QString& text, int kind)
{
    auto* box = new MsgBox(title, text, kind, true, false, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    return box;
}

void WriteMail::resumeAutoSave()
{
    if (m_autoSaveTimer && m_autoSaveTimer->interval() > 0)
        m_autoSaveTimer->start();
}

OutgoingEncryption WriteMail::outgoingEncryption(const QString& linkId) const
{
    OutgoingEncryption enc;
    const QStringList keys = accountKeyPairsCopy(m_currentSender);
    if (!keys.isEmpty()) {
        enc.publicKey = keys.first();
        enc.privateKey = keys.last();
    }
    enc.burn = ui->checkBoxNewMessageBurn->isChecked();
    enc.disableForwarding = ui->checkBoxDisableForwarding->isChecked();
    enc.teaserTitle = tr("writeMail_contentEncrypt_tipTitle", "writeMailContentEncryptTipTitle");
    QString text;
    if (enc.burn) {
        const QString link = QStringLiteral("<a href=\"%1\">%2</a>")
                                 .arg(InstallSettings::current().downloadPage.toHtmlEscaped(),
                                      tr("writeMail_content_clickDownload", "writeMailContentClickDownload"));
        text = tr("writeMail_contentBurn_tipContent", "writeMailContentBurnTipContent").arg(link);
        enc.teaserPage = readTeaserPage(QStringLiteral("mdyhjf.html"));
    } else {
        const QString link = QStringLiteral("<a href=\"%1indexPage.action?uid=%2\">%3</a>")
                                 .arg(InstallSettings::current().accountServer.toHtmlEscaped(),
                                      QString::fromLatin1(QUrl::toPercentEncoding(linkId)),
                                      tr("writeMail_content_decodeOnline", "writeMailContentDecodeOnline"));
        text = tr("writeMail_contentEncrypt_tipContent", "writeMailContentEncryptTipContent").arg(link);
        enc.teaserPage = readTeaserPage(QStringLiteral("mdzxjm.html"));
    }
    enc.teaserText = text.replace(QStringLiteral("!@#"), QStringLiteral("<br>"));
    return enc;
}

void WriteMail::setUpSendPipeline()
{
    lineEditReceiver->setObjectName(QStringLiteral("lineEditReceiver"));
    lineEditCC->setObjectName(QStringLiteral("lineEditCC"));
    lineEditBCC->setObjectName(QStringLiteral("lineEditBCC"));
    connect(ui->toolButtonNewMessageSend, &QToolButton::clicked, this, &WriteMail::slotSendClicked);
    connect(this, &WriteMail::signalPlainTextAnswered, this, &WriteMail::slotSendPlainTextAnswered);
    connect(this, &WriteMail::signalHtmlAnswered, this, &WriteMail::slotSendHtmlAnswered);
}

WriteMail::OutgoingRecipients WriteMail::outgoingRecipients() const
{
    OutgoingRecipients r;
    r.to = getAddressesOfList(ui->listWidgetReceiver);
    r.cc = getAddressesOfList(ui->listWidgetCC);
    r.bcc = getAddressesOfList(ui->listWidgetBCC);
    return r;
}

QStringList WriteMail::outgoingAttachments() const
{
    return attachmentPaths;
}

OutgoingMail WriteMail::outgoingMail(const QString& html)
{
    OutgoingMail mail;
    mail.account = m_currentSender;
    mail.senderName =
        m_store.getVariantFromLocalDB(m_currentSender, settingTableName, QStringLiteral("sendername")).toString();
    const OutgoingRecipients r = outgoingRecipients();
    mail.to = r.to;
    mail.cc = r.cc;
    mail.bcc = r.bcc;
    mail.subject = ui->lineEditNewMessageSubject->text();
    mail.plainText = m_sendPlainText;
    mail.html = html;
    mail.attachments = outgoingAttachments();
    // Set after an upload: the links travel in place of the files.
    mail.linkBlock = m_cloudLinkBlock;
    // Only answers carry the thread of the mail answered.
    if ((m_writeType == 1 || m_writeType == 2) && !m_record.isEmpty()) {
        mail.inReplyTo = m_record.value(QStringLiteral("messageid")).toString().trimmed();
        mail.references = m_record.value(QStringLiteral("referenceid")).toString().trimmed();
    }
    mail.sendId = m_sendId;
    mail.messageIdDomain = InstallSettings::current().messageIdDomain;
    return mail;
}

void WriteMail::saveMailToLocalDB(const QString& box, const QString& mailId, const QString& existingId,
                                  const QString& html)
{
    OutgoingMail mail = outgoingMail(html);
    // The row keeps the source's thread for re-edits of any kind.
    if (!m_record.isEmpty()) {
        mail.inReplyTo = m_record.value(QStringLiteral("messageid")).toString();
        mail.references = m_record.value(QStringLiteral("referenceid")).toString();
    }
    outgoing::RowFlags flags;
    flags.encrypt = ui->checkBoxNewMessageEncrypt->isChecked();
    flags.burn = ui->checkBoxNewMessageBurn->isChecked();
    flags.disableForwarding = ui->checkBoxDisableForwarding->isChecked();
    const QString size = m_userInfo.getSizeWithUnit(
        QString::number(outgoing::outgoingSize(html, mail.attachments)));
    const QString rowId = existingId.isEmpty() ? mailId : existingId;
    const mail_message row = outgoing::outgoingRow(
        mail, box, rowId, flags, size,
        QCoreApplication::translate("Tavix", "mailInfo_detailed_noSubject", "mailInfoDetailedNoSubject"),
        QDateTime::currentDateTime());
    m_store.insertMailIntoLocalDB(row, m_currentSender, QStringLiteral("write save mail failed---"));
    // Later saves and retries replace this row instead of adding one.
    m_mailId = rowId;
}

void WriteMail::slotSendClicked()
{
    if (m_sendStage != SendIdle)
        return;
    // What is still typed in an entry line goes out too.
    addPendingAddresses();
    const OutgoingRecipients r = outgoingRecipients();
    if (r.to.isEmpty() && r.cc.isEmpty() && r.bcc.isEmpty()) {
        qDebug() << "compose window: nothing to send to";
        return;
    }
    // Links of an earlier upload never travel with a later attempt.
    m_cloudLinks.clear();
    m_cloudLinkBlock.clear();
    const bool encrypt = ui->checkBoxNewMessageEncrypt->isChecked();
    switch (outgoing::sizeVerdict(outgoing::attachmentsTotalSize(outgoingAttachments()), encrypt)) {
    case outgoing::SizeVerdict::TooBig:
        showSendBox(tr("msg_title_error", "msgTitleError"), tr("msg_content_isTooBig", "msgContentIsTooBig"),
                    MsgBoxWarning);
        return;
    case outgoing::SizeVerdict::NeedsCloud:
        // The files go through the cloud; its end continues the send.
        offerCloudUpload(encrypt);
        return;
    case outgoing::SizeVerdict::Fits:
        break;
    }
    // No draft may replace the Sending row while the mail is on its way.
    if (m_autoSaveTimer)
        m_autoSaveTimer->stop();
    m_sendStage = SendWaitPlain;
    getPlainTxt();
}

void WriteMail::slotSendPlainTextAnswered(QString text)
{
    if (m_sendStage != SendWaitPlain)
        return;
    m_sendPlainText = text;
    m_sendStage = SendWaitHtml;
    getHtmlTxt();
}

void WriteMail::slotSendHtmlAnswered(QString html)
{
    if (m_sendStage != SendWaitHtml)
        return;
    m_sendStage = SendBuilding;
    m_sendId = m_mailId.isEmpty() ? QDateTime::currentDateTime().toString(timeStampIdFormat)
                                  : m_mailId;
    // A draft copy still on its way to the server gets the server's id
    // from its upload: the send must not be that row.
    if (isDraftCopyUploading(m_sendId))
        m_sendId = QDateTime::currentDateTime().toString(timeStampIdFormat);
    saveMailToLocalDB(mailboxSending, m_sendId, QString(), html);
    QDir().mkpath(appDataPath + QStringLiteral("/tmp"));
    const OutgoingMail mail = outgoingMail(html);
    const QString path = ThreadPublic::messageFilePath(m_sendId);
    const bool encrypt = ui->checkBoxNewMessageEncrypt->isChecked();
    OutgoingEncryption enc;
    if (encrypt) {
        enc = outgoingEncryption(m_sendId);
        if (enc.publicKey.isEmpty() || enc.privateKey.isEmpty()) {
            qDebug().noquote() << "all keys are empty:" << m_currentSender;
            showSendBox(tr("msg_title_error", "msgTitleError"), tr("msg_content_noKey", "msgContentNoKey"),
                        MsgBoxCritical);
            finishSend(false, QStringList());
            return;
        }
    }
    const QString folder = QFileInfo(path).absolutePath();
    // The build reads and encodes every attachment: off the GUI thread.
    auto* result = new OutgoingBuildResult;
    QThread* builder = QThread::create([mail, path, folder, encrypt, enc, result] {
        *result = encrypt ? outgoing::writeEncryptedMailFile(mail, enc, folder) : outgoing::writeMailFile(mail, path);
    });
    QPointer<WriteMail> self(this);
    connect(builder, &QThread::finished, this, [self, builder, result] {
        const OutgoingBuildResult r = *result;
        delete result;
        builder->deleteLater();
        if (self)
            self->mailFileBuilt(r);
    });
    builder->start();
}

void WriteMail::mailFileBuilt(const OutgoingBuildResult& result)
{
    if (!result.ok) {
        qWarning().noquote() << "compose window: the mail was not built:" << result.errorText;
        showSendBox(tr("msg_title_error", "msgTitleError"),
                    tr("msg_content_sendBuildFailed", "msgContentSendBuildFailed").arg(result.errorText),
                    MsgBoxCritical);
        finishSend(false, QStringList());
        return;
    }
    m_sendRecipients = result.envelopeRecipients;
    // An encrypted mail's file carries the id with its ending.
    m_sendFileId = result.sendId;
    if (accountKind::isGmail(m_currentSender)) {
        sendGmailMessage(result.recipientText, m_sendFileId);
        return;
    }
    ThreadPublic* job = WindowFactory::instance().createThreadPublic(
        m_currentSender, ThreadPublic::ModeSendMail, QString(), QString(), QString(), this);
    job->setSendingMailID(m_sendFileId);
    job->setReceivers(result.recipientText);
    // A plain attempt the server refuses is retried over TLS on this port;
    // when that works the account is switched to it.
    m_sendTlsRetryPort = LoginSettings::current().smtpsPort;
    job->setTlsRetryPort(m_sendTlsRetryPort);
    connect(job, &ThreadPublic::signalSendMailSuccessStatus, this, &WriteMail::slotSendMailStatus);
    connect(job, &ThreadPublic::signalNotifyChangeToSSL, this, &WriteMail::slotNotifyChangeToSSL);
    connect(this, &WriteMail::signalCancelSend, job, [job](const QString& id) {
        if (id == job->sendingMailId())
            job->cancelTransferByManual();
    });
    addSmtpWorker(m_sendId, job);
    m_sendStage = SendTransmitting;
    job->start();
    runSendingBox(ui->checkBoxNewMessageEncrypt->isChecked());
}

void WriteMail::runSendingBox(bool encrypted)
{
    auto* box = new MsgBox(tr("msg_title_tip", "msgTitleTip"),
                           encrypted ? tr("msg_content_encryptMailIsSending", "msgContentEncryptMailIsSending")
                                     : tr("msg_content_normalMailIsSending", "msgContentNormalMailIsSending"),
                           encrypted ? MsgBoxEncrypting : MsgBoxSending, false, false, this);
    box->setCancelButtonOnly(tr("msg_okButton_cancel", "msgOkButtonCancel"));
    m_sendingBox = box;
    connect(box, &QObject::destroyed, this, [this, box] {
        if (m_sendingBox == box)
            m_sendingBox = nullptr;
    });
    const QString fileId = m_sendFileId;
    QPointer<WriteMail> self(this);
    const int answer = DialogRunner::exec(box);
    // The result may have closed (and so deleted) the window meanwhile.
    if (!self)
        return;
    if (m_sendingBox == box)
        m_sendingBox = nullptr;
    // Only Cancel stops the job; a box closed by the result finds it over.
    // A Gmail send cannot be stopped: its result still comes and counts.
    if (answer == QDialog::Rejected && m_sendStage == SendTransmitting && m_sendFileId == fileId && !m_sendOverGmail)
        cancelSend();
}

void WriteMail::showSendSuccessBox()
{
    // No parent: the box outlives the window that closes now.
    auto* box = new MsgBox(QCoreApplication::translate("WriteMail", "msg_title_tip", "msgTitleTip"),
                           QCoreApplication::translate("WriteMail", "msg_content_sendSuccess", "msgContentSendSuccess"),
                           MsgBoxSuccess, true, false, nullptr);
    box->setObjectName(QStringLiteral("sendSuccessBox"));
    box->setOKButtonText(QCoreApplication::translate("WriteMail", "msg_okButton_close", "msgOkButtonClose"));
    box->show();
    QTimer::singleShot(3000, box, &QWidget::close);
}

void WriteMail::slotNotifyChangeToSSL(QString account)
{
    if (account.isEmpty())
        return;
    // The plain attempt was refused and TLS went through: later sends start
    // over TLS on the port that worked, as the receiving side does.
    if (!m_sendTlsRetryPort.isEmpty()) {
        m_store.updateLocalDB(account, settingTableName,
                              {{QStringLiteral("sendssl"), 1}, {QStringLiteral("sendport"), m_sendTlsRetryPort}},
                              QString(), {}, QStringLiteral("switch sending to TLS"));
    }
    auto* box = new MsgBox(tr("msg_title_remind", "msgTitleRemind"),
                           account + QStringLiteral("\n") + tr("msg_content_changeToSSL", "msgContentChangeToSSL"),
                           MsgBoxInformation, true, false, nullptr);
    box->setObjectName(QStringLiteral("changeToSslBox"));
    box->show();
}

void WriteMail::slotSendMailStatus(QString account, QString mailId, bool sent, QString receivers)
{
    Q_UNUSED(account);
    Q_UNUSED(receivers);
    if (m_sendStage != SendTransmitting || mailId != m_sendFileId)
        return;
    // Ends the modal run of the sending box once this slot returns.
    if (QWidget* box = m_sendingBox) {
        m_sendingBox = nullptr;
        box->close();
    }
    if (sent) {
        showSendSuccessBox();
        m_store.updateLocalDB(m_currentSender, mailTableName, QStringLiteral("boxtype=? WHERE mailid=?"),
                              QStringLiteral("write move to sent failed---"),
                              {mailboxSent, m_sendId});
    }
    finishSend(sent, m_sendRecipients);
}

void WriteMail::cancelSend()
{
    if (m_sendStage == SendIdle || m_sendOverGmail)
        return;
    emit signalCancelSend(m_sendFileId.isEmpty() ? m_sendId : m_sendFileId);
    finishSend(false, m_sendRecipients);
}

void WriteMail::finishSend(bool ok, const QStringList& recipients)
{
    m_sendStage = SendIdle;
    m_sendOverGmail = false;
    if (!m_sendFileId.isEmpty())
        QFile::remove(ThreadPublic::messageFilePath(m_sendFileId));
    m_sendFileId.clear();
    emit signalSendMailOver(m_currentSender, ok, recipients);
    if (ok) {
        close();
        return;
    }
    // A failed send leaves the window open for another try: auto-save again.
    resumeAutoSave();
}
