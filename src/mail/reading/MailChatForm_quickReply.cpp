// The conversation view: one-click answers to a received mail. Each reply
// is built by the compose window's builder, sent by its own worker, and
// kept under its reply id until its result arrives, so replies running at
// the same time never mix their data.
#include "mail/reading/MailChatForm.h"

#include "mail/shared/accountKind.h"
#include "mail/reading/conversationPage.h"
#include "mail/message/outgoingMessage.h"
#include "mail/shared/workerKeeper.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/installSettings.h"
#include "public/operateDB.h"
#include "public/windowFactory.h"
#include "thread/ThreadPublic.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QtDebug>


namespace {
// A column the record lacks and a NULL value both come back as an empty string, so callers need to
// test only for emptiness.
QString col(const QSqlRecord& r, const char* name)
{
    return r.value(QLatin1String(name)).toString();
}
} // namespace

// Drops carriage returns, line feeds and NUL characters and keeps the rest. A line break inside a
// header value would end that header and begin another: "Hi\r\nBcc: x" becomes "HiBcc: x" and
// stays a single line.
QString MailChatForm::headerSafe(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n') && c != QChar(0))
            out += c;
    }
    return out;
}

// Builds the reply in a local mail and copies it to *out at the end, so a false return leaves *out
// untouched. It neither sends nor stores anything.
bool MailChatForm::quickReplyMail(const QString& account, const QString& senderName, const QSqlRecord& mail,
                                  const QString& key, const QString& replyId, OutgoingMail* out)
{
    const QString text = quickReplyText(key);
    const QString to = headerSafe(col(mail, "sendercomplete")).trimmed();
    if (text.isEmpty() || outgoing::bareAddress(to).isEmpty() || !out)
        return false;
    OutgoingMail m;
    m.account = account;
    m.senderName = headerSafe(senderName).trimmed();
    m.to = QStringList{to};
    m.subject = tr("mailInfo_detailed_reply", "mailInfoDetailedReply") + headerSafe(col(mail, "subject"));
    m.plainText = text;
    // The HTML part is the same text escaped, so a character such as & in the answer is shown and
    // not read as markup.
    m.html = text.toHtmlEscaped();
    m.inReplyTo = headerSafe(col(mail, "messageid")).trimmed();
    // References can hold several ids, so simplified() also reduces the tabs and repeated spaces
    // between them to single spaces, where the single message id needs only trimming.
    m.references = headerSafe(col(mail, "referenceid")).simplified();
    m.sendId = replyId;
    m.messageIdDomain = InstallSettings::current().messageIdDomain;
    *out = m;
    return true;
}

// The id is checked against replies still in m_quickReplies and is not reserved here; the caller
// must insert its job under it before asking for another.
QString MailChatForm::newReplyId() const
{
    // The click's time names the reply; two clicks within one millisecond
    // take the next free one.
    QDateTime at = QDateTime::currentDateTime();
    QString id = at.toString(timeStampIdFormat);
    while (m_quickReplies.contains(id)) {
        at = at.addMSecs(1);
        id = at.toString(timeStampIdFormat);
    }
    return id;
}

// Control runs through the checks, the build, the insert into m_quickReplies and then the send. A
// refusal before the insert returns without signalQuickSendMailOver; a failed start after it goes
// through finishQuickReply, which emits the signal with false.
void MailChatForm::slotQuickReply(QString account, QString mailKey, QString replyKey)
{
    if (account != m_account) {
        qDebug() << "quick reply: request for another account, ignored";
        return;
    }
    const int index = indexOfKey(mailKey);
    if (index < 0) {
        qDebug() << "quick reply: the mail is not shown, nothing sent";
        return;
    }
    const QSqlRecord mail = m_records.at(index);
    if (quickReplyText(replyKey).isEmpty()) {
        qDebug() << "quick reply: unknown answer, nothing sent";
        return;
    }
    // A filled quickreplycontent means the mail has been answered already: finishQuickReply puts
    // the answer's key there after a successful send.
    if (!conversationPage::isReplyBox(col(mail, "boxtype")) || !col(mail, "quickreplycontent").isEmpty()) {
        qDebug() << "quick reply: this mail takes no quick reply";
        return;
    }
    // quickreplycontent is filled only once the send has succeeded, so until then this search is
    // what stops a second click. The map is keyed by reply id, so the original mail has to be
    // searched for.
    for (const QuickReplyJob& job : qAsConst(m_quickReplies)) {
        if (job.info.qstrOriginalMailID == mailKey) {
            qDebug() << "quick reply: a reply to this mail is on its way";
            return;
        }
    }

    // The id is needed before the build, because it goes into the mail as its send id and also
    // names the message file.
    const QString replyId = newReplyId();
    operateDB store;
    const QString senderName =
        store.getVariantFromLocalDB(m_account, settingTableName, QStringLiteral("sendername")).toString();
    OutgoingMail out;
    if (!quickReplyMail(m_account, senderName, mail, replyKey, replyId, &out)) {
        qDebug() << "quick reply: the mail has no sender to answer";
        return;
    }
    QDir().mkpath(appDataPath + QStringLiteral("/tmp"));
    const OutgoingBuildResult built = outgoing::writeMailFile(out, ThreadPublic::messageFilePath(replyId));
    if (!built.ok) {
        qWarning().noquote() << "quick reply: the mail was not built:" << built.errorText;
        return;
    }

    // The info part is what gets stored and keeps the sender in its full form; job.receiver holds
    // the bare address for the worker and the final signal.
    QuickReplyJob job;
    job.info.qstrOriginalMailID = mailKey;
    job.info.qstrReplyMailID = replyId;
    job.info.qstrReplySender = m_account;
    job.info.qstrReplyReceiver = out.to.first();
    job.info.qstrReplySubject = out.subject;
    // The row keeps the answer's key; the page words it in the reader's
    // language.
    job.info.qstrReplyContent = replyKey;
    job.key = replyKey;
    job.receiver = outgoing::bareAddress(out.to.first());
    // The insert must come before the send functions, which look the job up by its id; operator[]
    // would otherwise create an empty job. The result slots also ignore ids that are not in the
    // map.
    m_quickReplies.insert(replyId, job);

    // False means that no worker was started, so no result signal will come and the job has to be
    // finished here as failed.
    const bool started = accountKind::isGmail(m_account) ? sendQuickReplyGMail(replyId) : sendQuickReplyMail(replyId);
    if (!started)
        finishQuickReply(replyId, false);
}

bool MailChatForm::sendQuickReplyMail(const QString& replyId)
{
    // The reference points into m_quickReplies, so the entry must stay in place until job.worker
    // is set below.
    QuickReplyJob& job = m_quickReplies[replyId];
    ThreadPublic* worker = WindowFactory::instance().createThreadPublic(
        m_account, ThreadPublic::ModeSendMail, QString(), QString(), QString(), this);
    if (!worker)
        return false;
    worker->setObjectName(replyId);
    // The reply id doubles as the mail id by which slotThreadSmtpSendOver finds the job again.
    worker->setSendingMailID(replyId);
    worker->setReceivers(job.receiver);
    // Connected before start(), since a result emitted before the connection exists would be lost.
    connect(worker, &ThreadPublic::signalSendMailSuccessStatus, this, &MailChatForm::slotThreadSmtpSendOver);
    job.worker = worker;
    worker->start();
    return true;
}

bool MailChatForm::sendQuickReplyGMail(const QString& replyId)
{
    QuickReplyJob& job = m_quickReplies[replyId];
    operateDB store;
    const QString token = store.accessToken(m_account);
    // Without a token no worker is created, and the caller files the reply as failed.
    if (token.isEmpty()) {
        qDebug() << "quick reply: no Gmail access token";
        return false;
    }
    QThread* worker = WindowFactory::instance().createThreadGmailPublic(ThreadPublic::ModeSendMail, m_account, token, this);
    if (!worker)
        return false;
    worker->setObjectName(replyId);
    // The worker is known here only as a QThread, so its setup method is called by name. The
    // direct connection runs it at once in the calling thread, so it is done before start().
    QMetaObject::invokeMethod(worker, "initGmailSendPara", Qt::DirectConnection, Q_ARG(QString, replyId),
                              Q_ARG(QString, QString()), Q_ARG(QString, job.receiver));
    // The string form is needed because QThread itself declares no such signal; the signature is
    // matched at run time, so a change to it must be repeated here.
    connect(worker, SIGNAL(signalThreadGmailPublicSendOver(QString, QString, QByteArray, QString)), this,
            SLOT(slotThreadGmailPublicSendOver(QString, QString, QByteArray, QString)));
    job.worker = worker;
    worker->start();
    return true;
}

void MailChatForm::slotThreadSmtpSendOver(QString account, QString mailId, bool ok, QString receivers)
{
    Q_UNUSED(account);
    Q_UNUSED(receivers);
    // An id that is not in the map belongs to no open quick reply. finishQuickReply removes the
    // entry, so a second result for the same reply ends here too.
    if (!m_quickReplies.contains(mailId))
        return;
    finishQuickReply(mailId, ok);
}

void MailChatForm::slotThreadGmailPublicSendOver(QString account, QString mailId, QByteArray reply, QString receivers)
{
    Q_UNUSED(account);
    Q_UNUSED(receivers);
    if (!m_quickReplies.contains(mailId))
        return;
    getUserAccountInfo info;
    // Success is read from the JSON answer: a non-empty "id" counts as sent, while an empty answer
    // or one without that key counts as failed.
    finishQuickReply(mailId, !info.getResultFromJsonByKey(reply, "id").isEmpty());
    qDebug() << "exit MailInfoForm threadGmailPublic";
}

// take() removes the job before anything else happens, so each reply is finished once. The emitted
// ok is the outcome of the send, even when the database update fails.
void MailChatForm::finishQuickReply(const QString& replyId, bool ok)
{
    const QuickReplyJob job = m_quickReplies.take(replyId);
    if (storeQuickReplyResult(job, ok)) {
        // The view's copy too, so the same mail is not answered twice
        // before the next load.
        for (QSqlRecord& r : m_records) {
            if (col(r, "mailid") == job.info.qstrOriginalMailID)
                r.setValue(QStringLiteral("quickreplycontent"), job.key);
        }
    }
    emit signalQuickSendMailOver(job.info.qstrReplySender, QStringList{job.receiver}, ok);
}

// Works from the job alone and uses no member of the view, which lets handOverQuickReplies run it
// after the view has gone.
bool MailChatForm::storeQuickReplyResult(const QuickReplyJob& job, bool ok)
{
    // The message file goes whether the send succeeded or not, so this may run only when the
    // worker no longer needs it.
    QFile::remove(ThreadPublic::messageFilePath(job.info.qstrReplyMailID));
    operateDB store;
    store.saveSentMailToRelevantbox(ok ? mailboxSent : mailboxSending, job.info);
    // After a failed send the original mail's quickreplycontent stays as it was, so the mail can
    // be answered again.
    if (!ok)
        return false;
    // The answered mail and the reply row both keep the key.
    return store.updateLocalDB(job.info.qstrReplySender, mailTableName,
                               QStringLiteral("quickreplycontent=? WHERE mailid=?"),
                               QStringLiteral("update quickreplycontent failed:"),
                               {job.key, job.info.qstrOriginalMailID});
}

void MailChatForm::handOverQuickReplies()
{
    // A reply not heard from when the view goes is filed by what its worker
    // says once its run has ended (or now, when it has): the worker keeps
    // its own outcome, so no result that was on its way to the view is
    // lost. A reply without an outcome stays in Sending.
    for (const QuickReplyJob& job : qAsConst(m_quickReplies)) {
        QThread* worker = job.worker;
        if (!worker)
            continue;
        // The cast gives null for a worker that is no ThreadPublic, and the QPointer turns null
        // when the worker is deleted first; in both cases finish files the reply under Sending.
        const QPointer<ThreadPublic> smtp(qobject_cast<ThreadPublic*>(worker));
        // The job is captured by value, because the map is cleared below and the view may be gone
        // when finish runs.
        auto finish = [job, smtp] { storeQuickReplyResult(job, smtp && smtp->sendOutcome() == 1); };
        if (worker->isRunning())
            WorkerKeeper::instance().adopt(worker, finish);
        else
            finish();
    }
    // With the map empty, a result signal that still reaches the view finds no entry and is
    // ignored, so it cannot file the reply a second time.
    m_quickReplies.clear();
}
