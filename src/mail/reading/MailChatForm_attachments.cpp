// The conversation view: attachments. Opening and copying act only on a
// path of a shown mail's attachment list; files a desktop may run or
// render as a page are opened only after the user said yes. Missing parts
// are fetched once per mail and view; big-attachment links are judged
// (scheme, host, size) before any worker starts.
#include "mail/reading/MailChatForm.h"

#include "mail/shared/accountKind.h"
#include "mail/reading/conversationPage.h"
#include "mail/reading/conversationWebPage.h"
#include "platform/urlOpener.h"
#include "public/MsgBox.h"
#include "mail/message/cloudAttachmentLinks.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/getUserAccountInfo.h"
#include "public/installSettings.h"
#include "public/operateDB.h"
#include "public/saveCopy.h"
#include "public/scriptLiteral.h"
#include "public/windowFactory.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <QWebEngineView>
#include <QtDebug>

namespace {
// A column the record lacks gives an invalid variant and so an empty string; a misspelt column
// name therefore looks just like an empty value.
QString col(const QSqlRecord& r, const char* name)
{
    return r.value(QLatin1String(name)).toString();
}

// An empty result means that the user cancelled; callers test for that before they write anything.
QString askSaveFile(QWidget* parent, const QString& proposal)
{
    return askSaveFilePath(parent, QStringLiteral("Save File"), proposal, QStringLiteral("Any files (*)"));
}

// Only the host is looked at, in lower case, and the first match in this order decides; words in
// the path or query have no influence. A host that holds none of the three words gets the default
// type.
QString cloudTypeOf(const QUrl& url)
{
    const QString host = url.host().toLower();
    if (host.contains(QLatin1String("onedrive")))
        return QStringLiteral("oneDrive");
    if (host.contains(QLatin1String("box")))
        return QStringLiteral("box");
    if (host.contains(QLatin1String("google")))
        return QStringLiteral("google");
    return cloudlinks::defaultCloudType;
}
} // namespace

// The suffix alone decides, without a look at the content. "Report.PDF" gives Open, "photo.jpg"
// Preview and "page.html" ConfirmThenOpen, while "a.tar.gz" (suffix "gz") and "README" (no suffix)
// match no list and fall through to Save. A new type that a desktop may run belongs in the risky
// list, because that list is tested first.
MailChatForm::AttachmentAction MailChatForm::attachmentActionFor(const QString& path)
{
    static const QStringList risky{QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("svg"),
                                   QStringLiteral("js"),   QStringLiteral("desktop"), QStringLiteral("sh")};
    static const QStringList pictures{QStringLiteral("gif"), QStringLiteral("jpeg"), QStringLiteral("jpg"),
                                      QStringLiteral("png"), QStringLiteral("bmp")};
    static const QStringList documents{QStringLiteral("txt"),  QStringLiteral("psd"), QStringLiteral("pdf"),
                                       QStringLiteral("pptx"), QStringLiteral("ppt"), QStringLiteral("xlsx"),
                                       QStringLiteral("xls"),  QStringLiteral("docx"), QStringLiteral("doc")};
    // The folder part is cut off first, so that a dot in a folder name is not taken for the start
    // of a suffix.
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (risky.contains(suffix))
        return AttachmentAction::ConfirmThenOpen;
    if (pictures.contains(suffix))
        return AttachmentAction::Preview;
    if (documents.contains(suffix))
        return AttachmentAction::Open;
    return AttachmentAction::Save;
}

// "report (2).pdf (12.5KB)" becomes "report (2).pdf", while "plan (2)" stays whole because its
// parenthesis has no unit.
QString MailChatForm::saveAsProposal(const QString& linkText)
{
    // The page shows "name (12.5KB)": the size is the last parenthesis and
    // has the size text's own form; anything else belongs to the name.
    static const QRegularExpression sized(QStringLiteral("^(.*\\S)\\s+\\(\\d+(\\.\\d+)?\\s*(B|KB|MB|GB)\\)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QString text = linkText.trimmed();
    const QRegularExpressionMatch m = sized.match(text);
    return m.hasMatch() ? m.captured(1) : text;
}

// The hosts that parseBigAttachmentLink accepts: the configured list plus the host of the
// configured file server. The list is a copy, so the append leaves the settings as they are.
QStringList MailChatForm::cloudDownloadHosts()
{
    QStringList hosts = InstallSettings::current().cloudDownloadHosts;
    const QString fileServer = QUrl(InstallSettings::current().fileServer).host().toLower();
    // A file server setting without a host part adds nothing; an empty entry must not get into the
    // list of allowed hosts.
    if (!fileServer.isEmpty() && !hosts.contains(fileServer))
        hosts << fileServer;
    return hosts;
}

// Splits the link and runs the checks in order; the first one that fails writes its reason into
// refusal and returns, so later fields keep their initial values. For "L&att=S&x=1" the download
// link is "L", the sealed description "S", and the rest is dropped. The caller must test ok()
// before it uses the fields.
MailChatForm::BigAttachmentLink MailChatForm::parseBigAttachmentLink(const QString& link,
                                                                     const QStringList& allowedHosts)
{
    BigAttachmentLink out;
    const int at = link.indexOf(QLatin1String("&att="));
    out.downloadLink = at < 0 ? link : link.left(at);
    if (at < 0) {
        out.refusal = QStringLiteral("no attachment description");
        return out;
    }
    // 5 is the length of "&att=". The description ends at the next ampersand, or at the end of the
    // link when there is none (length -1).
    const int descStart = at + 5;
    const int descEnd = link.indexOf(QLatin1Char('&'), descStart);
    out.sealed = link.mid(descStart, descEnd < 0 ? -1 : descEnd - descStart);

    const QUrl url(out.downloadLink);
    if (!url.isValid() || url.host().isEmpty()) {
        out.refusal = QStringLiteral("not a valid address");
        return out;
    }
    // Qt keeps the scheme apart from the rest, so "HTTPS" passes as well, but plain http is
    // refused before the description is even opened.
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        out.refusal = QStringLiteral("scheme not allowed");
        return out;
    }
    // The whole host has to be equal, apart from case: a subdomain of an allowed host does not
    // match, and an empty list refuses every link.
    bool hostAllowed = false;
    for (const QString& host : allowedHosts)
        hostAllowed = hostAllowed || host.compare(url.host(), Qt::CaseInsensitive) == 0;
    if (!hostAllowed) {
        out.refusal = QStringLiteral("host not allowed");
        return out;
    }

    // The description may travel percent-encoded.
    bool opened = false;
    // The text is tried as it stands first, and decoded only if that fails, so a description that
    // opens directly is never altered by decoding.
    QString json = getUserAccountInfo::decryptSettingValue(out.sealed, &opened);
    if (!opened)
        json = getUserAccountInfo::decryptSettingValue(QUrl::fromPercentEncoding(out.sealed.toLatin1()), &opened);
    // Text that is no JSON object gives an empty object here, so a failed opening, broken JSON and
    // "{}" all end in the same refusal.
    const QJsonObject desc = QJsonDocument::fromJson(json.toUtf8()).object();
    if (!opened || desc.isEmpty()) {
        out.refusal = QStringLiteral("description cannot be read");
        return out;
    }
    // The name only proposes a file name: one component, no folder parts.
    QString name = desc.value(QStringLiteral("name")).toString();
    // Backslashes become slashes first, so one search finds the last separator of either kind:
    // "a\b/c.pdf" gives "c.pdf", and "a/" gives an empty name, which is refused below. Null
    // characters go too, before the trim.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1).remove(QChar(0)).trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        out.refusal = QStringLiteral("no file name");
        return out;
    }
    out.name = name;
    out.cloudId = desc.value(QStringLiteral("cloudId")).toString();
    // The size may come as a string or as a number. "2048" and 2048 both give 2048; "12.5" as a
    // string fails to convert, and a missing or other value leaves sizeOk false.
    const QJsonValue size = desc.value(QStringLiteral("size"));
    bool sizeOk = false;
    const qint64 bytes = size.isString() ? size.toString().trimmed().toLongLong(&sizeOk)
                                         : (size.isDouble() ? (sizeOk = true, qint64(size.toDouble())) : 0);
    if (!sizeOk || bytes < 0) {
        out.refusal = QStringLiteral("size is no number");
        return out;
    }
    // Stored before the cap is tested, so a link refused for its size still carries that size. A
    // size equal to the cap passes.
    out.size = bytes;
    if (bytes > bigAttachmentCap) {
        out.refusal = QStringLiteral("size above the cap");
        return out;
    }
    out.cloudType = cloudTypeOf(url);
    return out;
}

// Only the first record counts here, unlike isShownAttachment, which searches every mail of the
// conversation.
QStringList MailChatForm::attachmentList() const
{
    return m_records.isEmpty() ? QStringList() : conversationPage::attachmentPaths(col(m_records.first(), "attachment"));
}

// The gate for paths that come from the page: the path must stand in some shown mail's list
// exactly as given, and must be an existing regular file. A listed path whose file is gone gives
// false.
bool MailChatForm::isShownAttachment(const QString& path) const
{
    if (path.isEmpty())
        return false;
    for (const QSqlRecord& r : m_records) {
        if (conversationPage::attachmentPaths(col(r, "attachment")).contains(path))
            return QFileInfo(path).isFile();
    }
    return false;
}

// Makes no check of its own; slotAttachmentDblClick has done the list check, and for risky types
// the question, before it gets here. A failure is only logged, with the file name and not the full
// path.
void MailChatForm::openWithDesktop(const QString& path)
{
    if (!platform::UrlOpener::open(QUrl::fromLocalFile(path)))
        qWarning().noquote() << "view attach failed:" << QFileInfo(path).fileName();
}

// Returns 0 when the dialog was cancelled, 1 when the copy is in place and -1 when copying failed.
// copyFileOperation depends on 0 being kept apart from the other two.
int MailChatForm::copyAttachment(const QString& source, const QString& proposal)
{
    const QString target = askSaveFile(this, proposal);
    if (target.isEmpty())
        return 0;
    // Choosing the source itself as target counts as done, so the file is never replaced by
    // itself.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(source).absoluteFilePath())
        return 1;
    if (!copyFileReplacing(source, target)) {
        qWarning() << "detailed mail attachment save as failed";
        return -1;
    }
    return 1;
}

// The path comes from the page, so it has to pass isShownAttachment before its suffix is looked
// at. After that exactly one of the four actions runs.
void MailChatForm::slotAttachmentDblClick(QString path)
{
    if (!isShownAttachment(path)) {
        qDebug() << "conversation view: double click on no attachment of these mails, ignored";
        return;
    }
    switch (attachmentActionFor(path)) {
    case AttachmentAction::Preview: {
        // The pictures of the mail that holds the one clicked.
        QStringList pictures;
        for (const QSqlRecord& r : qAsConst(m_records)) {
            const QStringList paths = conversationPage::attachmentPaths(col(r, "attachment"));
            if (!paths.contains(path))
                continue;
            for (const QString& p : paths) {
                // Other types and pictures whose files are not on disk are left out, so the
                // preview can page only through files that exist. The clicked path itself is among
                // them, since it has passed both tests.
                if (attachmentActionFor(p) == AttachmentAction::Preview && QFileInfo(p).isFile())
                    pictures << p;
            }
            break;
        }
        // The window has no parent, so nothing else would free it: it deletes itself on close.
        // Without a preview window the picture goes to the desktop instead.
        if (QWidget* preview = WindowFactory::instance().createAttachmentDisplay(pictures, path, nullptr)) {
            preview->setAttribute(Qt::WA_DeleteOnClose);
            preview->show();
        } else {
            openWithDesktop(path);
        }
        return;
    }
    case AttachmentAction::Open:
        openWithDesktop(path);
        return;
    case AttachmentAction::ConfirmThenOpen: {
        const QString name = QFileInfo(path).fileName();
        // The two-argument form of arg fills both places in one pass, so a "%2" inside the file
        // name stays as it is and is not replaced by the suffix.
        MsgBox box(tr("attachment_open_riskyTitle", "attachmentOpenRiskyTitle"),
                   tr("attachment_open_riskyText", "attachmentOpenRiskyText")
                       .arg(conversationPage::attachmentDisplayName(name), QFileInfo(path).suffix().toLower()),
                   MsgBoxQuestion, false, false, this);
        box.setObjectName(QStringLiteral("riskyAttachmentBox"));
        box.setOKButtonText(tr("attachment_open_riskyOpen", "attachmentOpenRiskyOpen"));
        // Only an explicit acceptance opens the file; closing the box in another way counts as no.
        if (DialogRunner::exec(&box) == QDialog::Accepted)
            openWithDesktop(path);
        else
            qDebug() << "conversation view: opening of an active attachment declined";
        return;
    }
    case AttachmentAction::Save:
        // The Save As slot takes its source from this member and not from an argument, so it must
        // be set before the call.
        m_reportedAttachment = path;
        slotActionAttachmentSaveAs();
        return;
    }
}

// Turns the stored file name into the display name and hands over to copyFileOperation, which
// makes the check and the copy.
void MailChatForm::slotActionAttachmentSaveAs()
{
    const QString source = m_reportedAttachment;
    copyFileOperation(conversationPage::attachmentDisplayName(QFileInfo(source).fileName()));
}

// Copies the reported attachment, with the given text as proposed name. The report is used up by a
// success, a failed copy or a refusal, and survives only a cancelled dialog or a null text.
void MailChatForm::copyFileOperation(QString text)
{
    // Null and empty differ here: a null text stops at once, while an empty one goes on with an
    // empty proposal.
    if (text.isNull())
        return;
    // A local copy, so the path that is checked is also the one copied, even if the page reports
    // another attachment while the dialog is open.
    const QString source = m_reportedAttachment;
    if (!isShownAttachment(source)) {
        qDebug() << "conversation view: save as of no attachment of these mails, ignored";
        m_reportedAttachment.clear();
        return;
    }
    // A cancelled dialog keeps the attachment for the menu's Save As.
    if (copyAttachment(source, saveAsProposal(text)) == 0)
        return;
    m_reportedAttachment.clear();
}

// ----------------------------------------------------------- missing parts

void MailChatForm::fetchMissingMailParts()
{
    // Looks only at the first record, the newest mail; older mails of the conversation are not
    // fetched from here.
    if (m_records.isEmpty())
        return;
    const QSqlRecord newest = m_records.first();
    if (newest.value(QStringLiteral("attachmentdownload")).toBool())
        return;
    // Once per mail and view: a fetch that brought nothing does not loop.
    const QString mailId = col(newest, "mailid");
    if (m_bodyFetchAsked.contains(mailId))
        return;
    // The Gmail road marks the mail as asked by itself, and only once a token is there. When it
    // stops earlier, for instance without a token, a later call may try again.
    if (accountKind::isGmail(m_account)) {
        getAttachmentSpecified(m_account, newest);
        return;
    }
    if (accountKind::kindOf(m_account) != accountKind::Kind::Imap)
        return;
    // Marked before the signal goes out, because a directly connected receiver may lead back into
    // this method before emit returns.
    m_bodyFetchAsked.insert(mailId);
    showLoadingContent();
    emit signalGetImapBodyTextFromDetailed(m_account, mailId);
}

// Starts one worker per mail for the parts in "attachmentid", a list such as "a.pdf/1;b.pdf/2"
// with the file name before the first slash. Without an account, mail id, part or token it returns
// before anything is marked or shown.
void MailChatForm::getAttachmentSpecified(const QString& account, const QSqlRecord& mail)
{
    // The row's mail id is the provider's id of the message.
    const QString mailId = col(mail, "mailid");
    const QString attachmentIds = col(mail, "attachmentid");
    if (account.isEmpty() || mailId.isEmpty() || attachmentIds.isEmpty())
        return;
    const bool decryptFailed = mail.value(QStringLiteral("isdecryptfail")).toBool();
    QStringList items;
    for (const QString& item : attachmentIds.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = item.section(QLatin1Char('/'), 0, 0);
        // After a failed decryption, parts whose file already lies in the download folder are
        // skipped and only the others are fetched. If all are there, the list is empty and no
        // worker starts.
        if (decryptFailed && QFileInfo(appDataPath + downloadFolderName + name).isFile())
            continue;
        items << item;
    }
    if (m_gmailAttachmentJobs.value(mailId)) {
        qDebug() << "attachment is downloading.";
        return;
    }
    if (items.isEmpty())
        return;
    // Sender, receivers and copies joined by semicolons; an empty field leaves its separator, so
    // three fields always give at least two semicolons.
    const QString participants = col(mail, "sendercomplete").trimmed() + QLatin1Char(';')
                                 + col(mail, "receiver").trimmed() + QLatin1Char(';') + col(mail, "cc").trimmed();
    operateDB store;
    const QString token = store.accessToken(account);
    if (token.isEmpty())
        return;
    // Set before the worker is created, so a factory that returns none also counts as the one
    // attempt for this view.
    m_bodyFetchAsked.insert(mailId);
    QThread* worker = WindowFactory::instance().createGmailAttachmentDownload(account, items, mailId, token,
                                                                              participants, mailId, this);
    if (!worker)
        return;
    showLoadingContent();
    worker->setObjectName(mailId);
    // Only the QThread base is known here, so the signal is connected by its text. A changed
    // signature would still compile and fail only at run time, with a warning.
    connect(worker, SIGNAL(signalDownloadAttachmentOver(QString, QString, QString, QByteArray)), this,
            SLOT(slotProcessDownloadAttachmentOver(QString, QString, QString, QByteArray)));
    // Entered before the start, so that the finishing slot finds the job to remove.
    m_gmailAttachmentJobs.insert(mailId, worker);
    worker->start();
}

// Removing the entry lets the same mail be fetched again by a direct call; the result is only
// passed on, without being read here.
void MailChatForm::slotProcessDownloadAttachmentOver(QString account, QString gmailId, QString mailId,
                                                     QByteArray result)
{
    m_gmailAttachmentJobs.remove(gmailId);
    emit signalDownloadAttachmentOverFromDetailed(account, mailId, result);
}

void MailChatForm::showLoadingContent()
{
    // A page of the view's own folder: the navigation gate lets only the
    // view's own page in.
    QString html = QStringLiteral("<!DOCTYPE html><html><body>");
    // One line break for each full 50 pixels of height pushes the picture down: a view 600 pixels
    // high gets 12 breaks, one below 50 none.
    for (int i = m_webView->height() / 50; i > 0; --i)
        html += QStringLiteral("<br>");
    html += QStringLiteral("<center><img src=\"qrc:///Skin/loadingContent.gif\"></center></body></html>");
    const QString file = m_folder + QStringLiteral("/loading.html");
    getUserAccountInfo info;
    // Without the folder no page can be written, so the view keeps what it shows.
    if (!QDir().mkpath(m_folder))
        return;
    info.writeContentIntoFile(file, html);
    const QUrl url = QUrl::fromLocalFile(file);
    // The page must know its new address before the load starts, or the navigation gate would turn
    // the loading page away.
    m_page->setPageUrl(url);
    m_webView->load(url);
}

// ------------------------------------------------------- big attachments

void MailChatForm::slotGetDownloadLink(QString link)
{
    downloadBigAttach(link);
}

// Runs from check to start in a fixed order: judge the link, ask for the target, look for a
// running job, tell the page, then set up, register and start the worker. The download link
// without its description is the job's key and also the id the page gets.
void MailChatForm::downloadBigAttach(const QString& link)
{
    const BigAttachmentLink parsed = parseBigAttachmentLink(link, cloudDownloadHosts());
    if (!parsed.ok()) {
        qDebug().noquote() << "big attachment link refused:" << parsed.refusal;
        return;
    }
    const QString target = askSaveFile(this, parsed.name);
    if (target.isEmpty())
        return;
    // Tested after the dialog, since the same link may have been started while the dialog was
    // open.
    if (m_cloudDownloadJobs.value(parsed.downloadLink)) {
        qDebug().noquote() << "bigmail is downloading" << m_account;
        return;
    }
    reportDownloadProgress(0, parsed.downloadLink,
                           tr("mail_cloudFile_downloadPreparing", "mailCloudFileDownloadPreparing"), false);
    // The page already shows the preparing text, so a missing worker has to be reported there too,
    // or that text would stay.
    QThread* worker = WindowFactory::instance().createCloudDownload(this);
    if (!worker) {
        reportDownloadProgress(0, parsed.downloadLink,
                               tr("mail_cloudFile_downloadUnavailable", "mailCloudFileDownloadUnavailable"), false);
        return;
    }
    worker->setObjectName(parsed.downloadLink);
    // The cancel slots set this property and the progress slot reads it; it starts as false.
    worker->setProperty("manualStop", false);
    // The method is called by name because only the QThread base is known here. The direct call
    // runs at once in this thread, so the parameters are in place before start(). The size travels
    // as text.
    QMetaObject::invokeMethod(worker, "initDownloadPara", Qt::DirectConnection, Q_ARG(QString, m_account),
                              Q_ARG(QString, parsed.cloudType), Q_ARG(QString, QStringLiteral("download")),
                              Q_ARG(QString, parsed.downloadLink), Q_ARG(QString, parsed.sealed),
                              Q_ARG(QString, target), Q_ARG(QString, QString::number(parsed.size)),
                              Q_ARG(QString, parsed.cloudId));
    connect(worker, SIGNAL(signalReportDownloadProgress(QString, int, QString, bool)), this,
            SLOT(slotThreadCloudDownloadProgress(QString, int, QString, bool)));
    connect(worker, SIGNAL(signalDownloadFileOver(QString)), this, SLOT(slotThreadCloudDownloadFileOver(QString)));
    // Registered before the start, so early progress and a quick end both find the entry.
    m_cloudDownloadJobs.insert(parsed.downloadLink, worker);
    worker->start();
}

// The four-argument arg replaces in one pass, so a "%20" in the link is not taken for a
// placeholder.
void MailChatForm::reportDownloadProgress(int percent, const QString& id, const QString& text, bool flag)
{
    // Every value a complete literal: the link comes from a mail.
    runScript(QStringLiteral("setDownloadProgress(%1,%2,%3,%4)")
                  .arg(QString::number(percent), scriptStringLiteral(id), scriptStringLiteral(text),
                       flag ? QStringLiteral("1") : QStringLiteral("0")));
}

// The id must be the key under which the job was registered; for an unknown id the progress is
// still passed to the page. The percentage is held within 0 to 100, so -1 becomes 0 and 130
// becomes 100.
void MailChatForm::slotThreadCloudDownloadProgress(QString id, int percent, QString text, bool flag)
{
    const QPointer<QThread> worker = m_cloudDownloadJobs.value(id);
    // Reports still queued when the user cancelled arrive after the stop and must not bring the
    // progress display back.
    if (worker && worker->property("manualStop").toBool()) {
        qDebug() << "download has been canceled by manual, no need update progress.";
        return;
    }
    reportDownloadProgress(qBound(0, percent, 100), id, text, flag);
}

void MailChatForm::slotThreadCloudDownloadFileOver(QString id)
{
    m_cloudDownloadJobs.remove(id);
}

// Asks the worker to stop but leaves its entry in the table. The link counts as running until
// slotThreadCloudDownloadFileOver removes it.
void MailChatForm::slotCancelDownload(QString id)
{
    const QPointer<QThread> worker = m_cloudDownloadJobs.value(id);
    if (!worker) {
        qDebug() << "can not find download cloud thd.";
        return;
    }
    // Set before the stop call, so that progress sent during the stop is already dropped.
    worker->setProperty("manualStop", true);
    QMetaObject::invokeMethod(worker, "slotStopThreadByManual", Qt::DirectConnection, Q_ARG(QString, id));
}

// Stops each job in the same way as slotCancelDownload. The id is the worker's object name, which
// downloadBigAttach set to the download link; entries without a worker are passed over.
void MailChatForm::stopCloudDownloads()
{
    for (auto it = m_cloudDownloadJobs.constBegin(); it != m_cloudDownloadJobs.constEnd(); ++it) {
        if (QThread* worker = it.value()) {
            worker->setProperty("manualStop", true);
            QMetaObject::invokeMethod(worker, "slotStopThreadByManual", Qt::DirectConnection,
                                      Q_ARG(QString, worker->objectName()));
        }
    }
}
