// The conversation view: construction, loading a conversation, the
// generated page in the view's own folder, and the end of the view.
#include "mail/reading/MailChatForm.h"
#include "ui_MailChatForm.h"

#include "mail/shared/bridge.h"
#include "mail/reading/conversationPage.h"
#include "mail/reading/conversationWebPage.h"
#include "mail/shared/workerKeeper.h"
#include "platform/urlOpener.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"

#include <QAtomicInt>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QWebChannel>
#include <QWebEngineView>
#include <QtDebug>

#include <algorithm>

namespace {
// Shared by all views of the program. The first view gets the folder "view0", the next "view1";
// fetchAndAddOrdered returns the value before the addition, so no two views read the same number.
QAtomicInt viewCounter;

// A column that is missing from the record or holds NULL gives an empty string, so callers cannot
// tell those cases from an empty value.
QString col(const QSqlRecord& r, const char* name)
{
    return r.value(QLatin1String(name)).toString();
}
} // namespace

MailChatForm::MailChatForm(QWidget* parent) : QWidget(parent), ui(new Ui::MailChatForm)
{
    ui->setupUi(this);
    m_webView = ui->webEngineViewMailDetailed;
    m_page = new ConversationWebPage(m_webView);
    // The view's default page is replaced before anything is loaded or connected. The channel and
    // the link signal below belong to m_page, not to the view.
    m_webView->setPage(m_page);

    // One bridge and one channel for the view's whole life: a page that
    // loads later never talks to an object of an earlier conversation.
    m_bridge = new bridge(this);
    // The page's calls arrive as signals of the bridge and run the slots here. They are connected
    // before the first load, so an early call from a page is not lost.
    connect(m_bridge, &bridge::signalChangeLockState, this, &MailChatForm::slotChangeMailLockState);
    connect(m_bridge, &bridge::signalChangeStarState, this, &MailChatForm::slotChangeMailStarState);
    connect(m_bridge, &bridge::signalShowNextMail, this, &MailChatForm::slotShowNextMail);
    connect(m_bridge, &bridge::signalReportTime, this, &MailChatForm::slotGetMailTime);
    connect(m_bridge, &bridge::signalOperationFromBridge, this, &MailChatForm::slotOperationFromJS);
    connect(m_bridge, &bridge::signalAttachmentContextMenu, this, &MailChatForm::slotAttachmentContextMenu);
    connect(m_bridge, &bridge::signalQuickReply, this, &MailChatForm::slotQuickReply);
    connect(m_bridge, &bridge::signalAttachmentDblClick, this, &MailChatForm::slotAttachmentDblClick);
    connect(m_bridge, &bridge::signalReportLink, this, &MailChatForm::slotGetDownloadLink);
    connect(m_bridge, &bridge::signalCancelDownload, this, &MailChatForm::slotCancelDownload);
    m_channel = new QWebChannel(this);
    // The page's script finds the object under this name, so the string must stay in step with the
    // script.
    m_channel->registerObject(QStringLiteral("bridge"), m_bridge);
    m_page->setWebChannel(m_channel);

    connect(m_webView, &QWidget::customContextMenuRequested, this,
            &MailChatForm::slotWebEngineViewMailDetailedCustomContextMenuRequested);
    // The page's own context-menu requests come with their data; a context
    // menu event of the view widget itself has none to read.
    m_webView->installEventFilter(this);
    connect(m_page, &ConversationWebPage::signalLinkClicked, this, &MailChatForm::slotLinkClicked);

    // Each view writes its own generated files, so a pane and a viewer
    // that load at the same moment never show each other's conversation.
    m_folder = appDataPath + QStringLiteral("/template/emd/view") + QString::number(viewCounter.fetchAndAddOrdered(1));
}

bool MailChatForm::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true ends the event before the view handles it; all other events take their normal
    // way.
    if (watched == m_webView && event->type() == QEvent::ContextMenu)
        return true;
    return QWidget::eventFilter(watched, event);
}

// All three steps must come before the base destructor, which deletes the child objects: Qt aborts
// the program when a QThread object is destroyed while its thread still runs.
MailChatForm::~MailChatForm()
{
    // Downloads are told to stop; sends go on to their end in the keeper.
    stopCloudDownloads();
    handOverQuickReplies();
    // Comes after the two calls above and takes whatever direct child thread is still running by
    // then.
    handOverWorkers();
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
    // The folder is removed first, under a check for an empty path: QDir takes an empty path as
    // the working directory, and the recursive removal would then erase that.
    delete ui;
}

void MailChatForm::handOverWorkers()
{
    // A view never waits for its workers: a running one goes to the
    // long-lived keeper, which ends it within the program's exit bound.
    const QList<QThread*> workers = findChildren<QThread*>(QString(), Qt::FindDirectChildrenOnly);
    // findChildren returned a list of its own, so the loop stays valid even if a thread changes
    // its parent on the way. Finished threads are left alone and are deleted with the view.
    for (QThread* worker : workers) {
        if (worker->isRunning())
            WorkerKeeper::instance().adopt(worker);
    }
}

// The address is the same for every conversation of one view; only the contents of the files
// behind it change.
QUrl MailChatForm::pageUrl() const
{
    return QUrl::fromLocalFile(m_folder + QStringLiteral("/detailed.html"));
}

// Entry point for each new selection. It replaces the whole state of the earlier one: records are
// read again, then either the generated page or the blank page is loaded.
void MailChatForm::loadMailConversation(QString account, QStringList mailIds)
{
    m_account = account;
    m_mailIds = mailIds;
    // The reported mail and attachment belong to the page that is going away. Kept, they could
    // direct a later command at a mail that is no longer shown.
    m_reportedKey.clear();
    m_reportedAttachment.clear();
    selectRecords();
    if (m_records.isEmpty()) {
        // Never leave an earlier conversation on screen for a selection
        // that shows nothing.
        showEmptyPage();
        return;
    }
    showConversationPage();
}

void MailChatForm::selectRecords()
{
    // Cleared before any check, so each early return below leaves an empty list, which
    // loadMailConversation turns into the blank page.
    m_records.clear();
    if (m_mailIds.isEmpty() || m_account.isEmpty())
        return;
    operateDB store;
    // A Qt database connection may be used only in the thread that opened it, hence the suffix for
    // the current thread in the lookup.
    QSqlDatabase db = store.getDatabaseByConnectionName(m_account, operateDB::currentThreadSuffix());
    if (!db.isOpen())
        return;
    // Bound in chunks: a conversation may name many mails.
    const int chunk = 200;
    // For 450 ids the loop runs with start at 0, 200 and 400 and asks for 200, 200 and 50 mails;
    // mid() shortens the last part by itself.
    for (int start = 0; start < m_mailIds.size(); start += chunk) {
        const QStringList part = m_mailIds.mid(start, chunk);
        QStringList marks;
        for (int i = 0; i < part.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery q(db);
        // Only question marks enter the statement, "?,?,?" for three ids. The ids themselves are
        // bound below, so a quote inside one cannot change the SQL. There must be exactly one mark
        // for each bound value.
        q.prepare(QStringLiteral("SELECT * FROM mailInfoTable WHERE mailid IN (%1)").arg(marks.join(',')));
        for (const QString& id : part)
            q.addBindValue(id);
        if (!q.exec()) {
            qWarning().noquote() << "conversation view: mail query failed:" << q.lastError().text();
            // One failed chunk drops the rows of the earlier ones too, so a conversation is not
            // shown with some of its mails silently absent.
            m_records.clear();
            return;
        }
        while (q.next())
            m_records.append(q.record());
    }
    // Newest first; mails of the same date stay apart, in id order.
    std::stable_sort(m_records.begin(), m_records.end(), [](const QSqlRecord& a, const QSqlRecord& b) {
        // Here db is the date of b, not the database above. Dates are compared as text, so the
        // order is only right as long as the stored form sorts by time.
        const QString da = col(a, "date"), db = col(b, "date");
        // The larger date comes first, while equal dates fall back to rising ids: "m1" stands
        // before "m2". Sorting waits until all chunks are read, since each query returns its rows
        // in an order of its own.
        return da != db ? da > db : col(a, "mailid") < col(b, "mailid");
    });
}

QString MailChatForm::portraitFor(const QString& sender) const
{
    getUserAccountInfo info;
    QString initials;
    int colour = 0;
    // The call fills both values, but only the colour number is used: 3 gives
    // "lock/pc_touxiang3.png".
    info.getHeadPortraitInfo(sender, initials, colour);
    return QStringLiteral("lock/pc_touxiang%1.png").arg(colour);
}

// One table serves both the page's button texts and the data script, which gets this function as a
// callback. Keys respect case, so "ok" is unknown and gives an empty string. A new answer needs an
// entry here and one in the texts of writeGeneratedFiles.
QString MailChatForm::quickReplyText(const QString& key)
{
    if (key == QLatin1String("OK"))
        return tr("mailInfo_detailed_quickReplyOK", "mailInfoDetailedQuickReplyOK");
    if (key == QLatin1String("Thanks"))
        return tr("mailInfo_detailed_quickReplyThanks", "mailInfoDetailedQuickReplyThanks");
    if (key == QLatin1String("Praise"))
        return tr("mailInfo_detailed_quickReplyPraise", "mailInfoDetailedQuickReplyPraise");
    if (key == QLatin1String("Agree"))
        return tr("mailInfo_detailed_quickReplyAgree", "mailInfoDetailedQuickReplyAgree");
    if (key == QLatin1String("Call"))
        return tr("mailInfo_detailed_quickReplyCall", "mailInfoDetailedQuickReplyCall");
    if (key == QLatin1String("GoodIdea"))
        return tr("mailInfo_detailed_quickReplyGoodIdea", "mailInfoDetailedQuickReplyGoodIdea");
    if (key == QLatin1String("Wait"))
        return tr("mailInfo_detailed_quickReplyWait", "mailInfoDetailedQuickReplyWait");
    return QString();
}

// Needs at least one record, because first() on an empty list is undefined; loadMailConversation
// checks that before it comes here. The result is false only when the folder cannot be created.
bool MailChatForm::writeGeneratedFiles()
{
    getUserAccountInfo info;
    if (!QDir().mkpath(m_folder))
        return false;
    // Works on a copy, because m_records must stay newest first for the rest of the class. Records
    // c, b, a there become a, b, c on the page, and the first of them supplies the data for the
    // main script.
    QList<QSqlRecord> oldestFirst = m_records;
    std::reverse(oldestFirst.begin(), oldestFirst.end());
    const QSqlRecord& oldest = oldestFirst.first();

    // dataScript receives a pointer to this list to fill it. Clearing it first keeps pictures of
    // the earlier conversation from being passed on to the page.
    m_pictureFiles.clear();
    const QString data = conversationPage::dataScript(info.getContentFromFile(QStringLiteral("template/emd/dataSource.js")),
                                                      oldestFirst, &MailChatForm::quickReplyText, &m_pictureFiles);
    const QString main = conversationPage::mainScript(
        info.getContentFromFile(QStringLiteral("template/emd/mainSource.js")), oldest, m_account, m_mailIds,
        portraitFor(col(oldest, "sendercomplete")));
    // The second argument of tr() is a disambiguation for translators, not a default text. Without
    // a translation the page shows the first one, such as "mailInfo_detailed_sendTo".
    const QHash<QString, QString> texts{
        {QStringLiteral("SendTo"), tr("mailInfo_detailed_sendTo", "mailInfoDetailedSendTo")},
        {QStringLiteral("HideInformation"), tr("mailInfo_detailed_hideInformation", "mailInfoDetailedHideInformation")},
        {QStringLiteral("ShowInformation"), tr("mailInfo_detailed_showInformation", "mailInfoDetailedShowInformation")},
        {QStringLiteral("FromKey"), tr("mailInfo_detailed_sender", "mailInfoDetailedSender")},
        {QStringLiteral("ToKey"), tr("mailInfo_detailed_receiver", "mailInfoDetailedReceiver")},
        {QStringLiteral("CcKey"), tr("mailInfo_detailed_cc", "mailInfoDetailedCc")},
        {QStringLiteral("BccKey"), tr("mailInfo_detailed_bcc", "mailInfoDetailedBcc")},
        {QStringLiteral("TimeKey"), tr("mailInfo_detailed_time", "mailInfoDetailedTime")},
        {QStringLiteral("SizeKey"), tr("mailInfo_detailed_size", "mailInfoDetailedSize")},
        {QStringLiteral("Reply"), tr("mailInfo_detailed_reply", "mailInfoDetailedReply")},
        {QStringLiteral("ReplyAll"), tr("mailInfo_detailed_replyAll", "mailInfoDetailedReplyAll")},
        {QStringLiteral("Forward"), tr("mailInfo_detailed_forward", "mailInfoDetailedForward")},
        {QStringLiteral("Delete"), tr("mailInfo_detailed_delete", "mailInfoDetailedDelete")},
        {QStringLiteral("Previous"), tr("mailInfo_detailed_previous", "mailInfoDetailedPrevious")},
        {QStringLiteral("Next"), tr("mailInfo_detailed_next", "mailInfoDetailedNext")},
        {QStringLiteral("QuickReply"), tr("mailInfo_detailed_quickReply", "mailInfoDetailedQuickReply")},
        {QStringLiteral("QuickReplySent"), tr("mailInfo_detailed_quickReplySent", "mailInfoDetailedQuickReplySent")},
        {QStringLiteral("QuickOK"), quickReplyText(QStringLiteral("OK"))},
        {QStringLiteral("QuickThanks"), quickReplyText(QStringLiteral("Thanks"))},
        {QStringLiteral("QuickPraise"), quickReplyText(QStringLiteral("Praise"))},
        {QStringLiteral("QuickAgree"), quickReplyText(QStringLiteral("Agree"))},
        {QStringLiteral("QuickCall"), quickReplyText(QStringLiteral("Call"))},
        {QStringLiteral("QuickGoodIdea"), quickReplyText(QStringLiteral("GoodIdea"))},
        {QStringLiteral("QuickWait"), quickReplyText(QStringLiteral("Wait"))},
    };
    const QString page = conversationPage::pageHtml(
        info.getContentFromFile(QStringLiteral("template/emd/detailedSource.html")), texts);

    // The three files are written under fixed names and replace those of the view's earlier
    // conversation, so they must be written before the page is loaded.
    info.writeContentIntoFile(m_folder + QStringLiteral("/data.js"), data);
    info.writeContentIntoFile(m_folder + QStringLiteral("/main.js"), main);
    info.writeContentIntoFile(m_folder + QStringLiteral("/detailed.html"), page);
    // The channel's script of the installed Qt, beside the page that loads it.
    const QString channelScript = m_folder + QStringLiteral("/qwebchannel.js");
    // Copied once for each view, as the file does not depend on the conversation, and QFile::copy
    // would refuse to overwrite it anyway. If the copy fails, the method still returns true: the
    // mails can be shown, but the page has no script to reach the bridge.
    if (!QFile::exists(channelScript) && !QFile::copy(QStringLiteral(":/qtwebchannel/qwebchannel.js"), channelScript))
        qWarning() << "conversation view: web channel script missing";
    return true;
}

void MailChatForm::showConversationPage()
{
    if (!writeGeneratedFiles()) {
        qWarning() << "conversation view: cannot write the generated page";
        showEmptyPage();
        return;
    }
    // The page object gets its address and the list of local pictures before the load starts,
    // because the requests that follow are made in the light of both.
    m_page->setPageUrl(pageUrl());
    m_page->setPictureFiles(m_pictureFiles);
    m_webView->load(pageUrl());
    // load() returns before the page is ready, so the fetching of missing parts begins while the
    // page may still be loading.
    fetchMissingMailParts();
}

void MailChatForm::showEmptyPage()
{
    // The page address is emptied together with the content, so the page object no longer holds
    // the address of the conversation that was left.
    m_page->setPageUrl(QUrl());
    m_webView->load(QUrl(QStringLiteral("about:blank")));
}

// The result is a position in m_records, so 0 is the newest mail. It holds only until the next
// loadMailConversation, which rebuilds the list.
int MailChatForm::indexOfKey(const QString& key) const
{
    // Without this check an empty key would match a record whose mailid is missing or NULL, as
    // col() returns an empty string for both.
    if (key.isEmpty())
        return -1;
    for (int i = 0; i < m_records.size(); ++i) {
        if (col(m_records.at(i), "mailid") == key)
            return i;
    }
    return -1;
}

// Returns a copy. For a key that is not shown the record is empty and col() yields an empty string
// for each column, so callers can test for that.
QSqlRecord MailChatForm::recordFor(const QString& key) const
{
    const int i = indexOfKey(key);
    return i < 0 ? QSqlRecord() : m_records.at(i);
}

bool MailChatForm::anyEncrypted() const
{
    // False for an empty conversation, since any_of finds nothing in an empty range.
    return std::any_of(m_records.begin(), m_records.end(),
                       [](const QSqlRecord& r) { return r.value(QStringLiteral("isencrypt")).toBool(); });
}

void MailChatForm::runScript(const QString& script)
{
    // The signal goes out before the script is started. runJavaScript is asynchronous, so the
    // script's effects are not there yet when this method returns, and its result is dropped.
    emit signalScriptRun(script);
    m_page->runJavaScript(script);
}

void MailChatForm::slotLinkClicked(const QUrl& url)
{
    // A big attachment's link is downloaded here, never handed to a browser.
    const QString text = url.toString(QUrl::FullyEncoded);
    // Both marks must be present. A link that has only "&att=" is treated as an ordinary one and
    // goes through the check below.
    if (text.contains(QLatin1String("&att=")) && text.contains(QLatin1String("brelmond=1"))) {
        slotGetDownloadLink(text);
        return;
    }
    // A link that isOpenableLink turns down is dropped without a message; only the others reach
    // the desktop's opener.
    if (!ConversationWebPage::isOpenableLink(url))
        return;
    platform::UrlOpener::open(url);
}

#include "moc_MailChatForm.cpp"
