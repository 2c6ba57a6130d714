// Attachments too big for one mail: the warning, the upload through the
// cloud transfer worker (made by the window factory) with its progress
// window, the worker's end, and the block of download links that the mail
// carries in place of the files.
#include "mail/compose/WriteMail.h"
#include "ui_WriteMail.h"

#include "mail/compose/BigAttachmentWarnDlg.h"
#include "mail/compose/FileTransferProgress.h"
#include "mail/message/cloudAttachmentLinks.h"
#include "public/MsgBox.h"
#include "public/clock.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/installPaths.h"
#include "public/installSettings.h"
#include "public/windowFactory.h"

#include <QFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtDebug>


QString WriteMail::cloudIdForUpload(bool encrypted)
{
    // Readers of a mail sent in the clear expect no id: its files are
    // stored as they are.
    if (!encrypted)
        return QString();
    const QString own =
        m_store.getVariantFromLocalDB(m_currentSender, settingTableName, QStringLiteral("cloudid")).toString().trimmed();
    return own.isEmpty() ? InstallSettings::current().defaultCloudId : own;
}

void WriteMail::offerCloudUpload(bool encrypted)
{
    // One upload per window at a time: a second Send while the files are
    // still on their way would upload and send them twice.
    if (!m_runningUploads.isEmpty()) {
        qDebug().noquote() << QStringLiteral("bigmail is sending ") + m_currentSender;
        return;
    }
    QPointer<WriteMail> self(this);
    QPointer<BigAttachmentWarnDlg> dialog = new BigAttachmentWarnDlg(this);
    const int answer = DialogRunner::exec(dialog);
    if (dialog)
        dialog->deleteLater();
    if (!self)
        return;
    if (answer != QDialog::Accepted) {
        qDebug() << "compose window: big attachments not sent";
        return;
    }
    if (encrypted && cloudIdForUpload(true).isEmpty()) {
        qWarning().noquote() << InstallSettings::missingValueText(QStringLiteral("Cloud/DefaultCloudId"));
        showCloudFailureBox(tr("msg_content_cloudIdMissing", "msgContentCloudIdMissing"));
        return;
    }
    QString cloudType =
        m_store.getVariantFromLocalDB(m_currentSender, settingTableName, QStringLiteral("cloudtype")).toString().trimmed();
    if (cloudType.isEmpty())
        cloudType = cloudlinks::defaultCloudType;
    // The window's id stays as it is; a new mail uploads under the moment.
    const QString jobId =
        m_mailId.isEmpty() ? Clock::now().toString(timeStampIdFormat) : m_mailId;
    uploadFileToCloud(cloudType, QString(), jobId, encrypted);
}

void WriteMail::uploadFileToCloud(const QString& cloudType, const QString& extra, const QString& jobId, bool encrypted)
{
    if (m_runningUploads.contains(jobId)) {
        qDebug().noquote() << QStringLiteral("bigmail is sending ") + m_currentSender;
        return;
    }
    QThread* worker = WindowFactory::instance().createThreadCloud(this);
    if (!worker) {
        showCloudFailureBox(tr("msg_content_uploadFail", "msgContentUploadFail"));
        return;
    }
    worker->setObjectName(jobId);
    const bool configured = QMetaObject::invokeMethod(
        worker, "initUploadPara", Qt::DirectConnection, Q_ARG(QString, m_currentSender), Q_ARG(QString, cloudType),
        Q_ARG(QString, QStringLiteral("upload")), Q_ARG(QString, jobId), Q_ARG(QString, extra),
        Q_ARG(QStringList, attachmentPaths), Q_ARG(bool, encrypted));
    if (!configured) {
        qWarning() << "compose window: the cloud transfer worker takes no upload";
        delete worker;
        showCloudFailureBox(tr("msg_content_uploadFail", "msgContentUploadFail"));
        return;
    }

    QPointer<FileTransferProgress> progress = new FileTransferProgress(encrypted, jobId);
    progress->setObjectName(QStringLiteral("fileTransferProgress"));
    connect(worker, SIGNAL(signalUploadFileOver(QString, QString, QStringList, QString, bool, bool)), this,
            SLOT(slotThreadCloudUploadFileOver(QString, QString, QStringList, QString, bool, bool)));
    connect(worker, SIGNAL(signalUploadFileOver(QString, QString, QStringList, QString, bool, bool)), progress,
            SLOT(close()));
    connect(worker, SIGNAL(signalReportUploadProgress(int)), progress, SLOT(slotUpdateTotalProgress(int)));
    connect(progress, SIGNAL(signalCancelUploadFileManual(QString)), worker, SLOT(slotStopThreadByManual(QString)));
    connect(progress, &FileTransferProgress::signalCancelUploadFileManual, this, &WriteMail::slotCloudUploadFileCancel);
    // The window going takes its progress windows along.
    connect(this, &QObject::destroyed, progress, &QWidget::close);

    // Every worker stays listed for the window's close (it is stopped and
    // handed over then), also after a cancel took it off the running ones.
    const QString key = jobId + QLatin1Char('#') + QString::number(++m_cloudWorkerSerial);
    connect(worker, &QThread::finished, this, [this, worker, key, jobId, progress] {
        cloudWorkers.remove(key);
        // Ended without a word (an unknown cloud type, say): the upload
        // is over all the same.
        if (m_runningUploads.value(jobId) == worker) {
            m_runningUploads.remove(jobId);
            if (progress)
                progress->close();
            qWarning() << "compose window: the cloud transfer ended without a result";
            showCloudFailureBox(tr("msg_content_uploadFail", "msgContentUploadFail"));
            resumeAutoSave();
        }
        worker->deleteLater();
    });

    // No draft may be written while the mail waits for its files.
    if (m_autoSaveTimer)
        m_autoSaveTimer->stop();
    progress->show();
    worker->start();
    m_runningUploads.insert(jobId, worker);
    addCloudWorker(key, worker);
}

void WriteMail::slotThreadCloudUploadFileOver(QString account, QString jobId, QStringList links, QString extra,
                                              bool ok, bool encrypted)
{
    Q_UNUSED(account);
    Q_UNUSED(extra);
    qDebug() << "enter slot cloud upload over." << ok;
    // A job the user cancelled sends nothing, whatever it reports.
    const bool running = m_runningUploads.remove(jobId) > 0;
    QString errorText;
    QString block;
    if (ok && running && m_sendStage == SendIdle) {
        block = getCloudAttachmentHtml(links.join(cloudlinks::listSeparator), encrypted, &errorText);
        if (block.isEmpty())
            qWarning().noquote() << "compose window: no link block:" << errorText;
    }
    if (block.isEmpty()) {
        showCloudFailureBox(tr("msg_content_uploadFail", "msgContentUploadFail"));
        if (m_sendStage == SendIdle)
            resumeAutoSave();
        return;
    }
    m_cloudLinks = links.join(cloudlinks::listSeparator);
    m_cloudLinkBlock = block;
    // The send goes on as after a size check that passed.
    m_sendStage = SendWaitPlain;
    getPlainTxt();
}

void WriteMail::slotCloudUploadFileCancel(QString jobId)
{
    m_runningUploads.remove(jobId);
}

QString WriteMail::getCloudAttachmentHtml(const QString& cloudLinkText, bool encrypted, QString* errorText)
{
    cloudlinks::BlockInput input;
    input.entryTemplate = m_userInfo.getContentFromFileOrInstalled(QStringLiteral("template/html_att.html"));
    input.blockTemplate = m_userInfo.getContentFromFileOrInstalled(QStringLiteral("template/attachment.html"));
    input.blockTitle = tr("bigAttachment_blockTitle", "bigAttachmentBlockTitle");
    input.cloudId = cloudIdForUpload(encrypted);
    input.seal = [](const QString& plain, bool* ok) { return getUserAccountInfo::encryptSettingValue(plain, ok); };
    input.sizeText = [this](const QString& bytes) { return m_userInfo.getSizeWithUnit(bytes); };
    QString error;
    if (encrypted && input.cloudId.isEmpty())
        error = InstallSettings::missingValueText(QStringLiteral("Cloud/DefaultCloudId"));
    cloudlinks::BlockResult result;
    if (error.isEmpty()) {
        result = cloudlinks::buildBlock(cloudLinkText, input);
        if (!result.ok)
            error = result.errorText;
        else if (!result.refused.isEmpty())
            // A file the worker could not take would be missing from the
            // mail without a word: the send stops instead.
            error = QStringLiteral("%1 link record(s) unusable").arg(result.refused.size());
    }
    if (!error.isEmpty()) {
        if (errorText)
            *errorText = error;
        return QString();
    }
    return result.html;
}

void WriteMail::showCloudFailureBox(const QString& text)
{
    showSendBox(tr("msg_title_tip", "msgTitleTip"), text, MsgBoxWarning)
        ->setObjectName(QStringLiteral("cloudUploadFailBox"));
}
