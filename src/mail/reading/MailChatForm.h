#pragma once
// The conversation view: the mails of one conversation, oldest first, as
// one generated web page. The page calls back through its one bridge; every
// call is checked against what the view shows before it acts, and every
// mail command goes to the host (the mail page) as a signal.
//
//   MailChatForm.cpp          construction, loading, generation, destruction
//   MailChatForm_bridge.cpp   the page's calls and the flag states both ways
//   MailChatForm_menus.cpp    context menus, their commands, export
//   MailChatForm_factory.cpp  the window factory's entry
//   MailChatForm_quickReply.cpp   the one-click answers and their send
//   MailChatForm_attachments.cpp  open, save, body fetch, big-attachment links

#include <QList>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

#include "public/quickReplyInfo.h"

class QMenu;
class QThread;
struct OutgoingMail;
class QWebChannel;
class QWebEngineView;
class ConversationWebPage;
class bridge;

namespace Ui {
class MailChatForm;
}

class MailChatForm : public QWidget
{
    Q_OBJECT
public:
    explicit MailChatForm(QWidget* parent = nullptr);
    ~MailChatForm() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:

    // What the menus offer, decided from the context data alone.
    enum class MenuKind { None, Picture, Attachment, Link, Selection, Mail };
    static MenuKind menuKindFor(bool media, bool localFileLink, bool attachmentReported, bool linkText,
                                bool selection, bool mailReported);

    // One entry of the mail menu; an empty text is a separator.
    struct MenuEntry {
        QString text;
        bool enabled = true;
        int command = 0; // Command
        int submenu = 0; // 0 none, 1 copy to, 2 move to
    };
    enum Command {
        CmdNone,
        CmdLock,
        CmdReply,
        CmdReplyAll,
        CmdForward,
        CmdDelete,
        CmdRead,
        CmdStar,
        CmdExport,
    };
    // The mail menu for mail (the one it was opened on); anyEncrypted: some
    // mail of the conversation is encrypted.
    static QList<MenuEntry> mailMenuEntries(const QSqlRecord& mail, bool anyEncrypted);
    // The four standard boxes of the copy and move menus, and which of
    // them the mail's own box disables.
    static QStringList standardBoxes();
    static QList<bool> boxEntriesEnabled(const QString& mailBox);
    // The fixed size of each menu (a picture menu with link entries is
    // taller), and of the copy and move submenus.
    static QSize menuSize(MenuKind kind, bool pictureWithLink = false);
    static QSize boxMenuSize();
    // The placeholder while a mail's parts are fetched: the loading picture
    // below a margin that grows with the view's height.
    void showLoadingContent();

    // The conversation shown (for tests and the host).
    QString account() const { return m_account; }
    QStringList mailIds() const { return m_mailIds; }
    // Newest first.
    const QList<QSqlRecord>& records() const { return m_records; }
    // The view's own folder of generated files.
    QString generatedFolder() const { return m_folder; }
    QUrl pageUrl() const;
    QWebEngineView* webView() const { return m_webView; }
    // The mail last reported under the pointer.
    QString reportedMailKey() const { return m_reportedKey; }

    // Runs a command of the mail menu on the mail with this key, as the
    // menu does (tests drive the menus through here).
    void runMailCommand(int command, const QString& mailKey);
    void runBoxCommand(const QString& box, bool move, const QString& mailKey);
    // Export of one mail to target (a path with the platform's separators).
    bool exportMail(const QString& mailKey, const QString& target);

    // The text of a quick-reply key; empty for unknown keys.
    static QString quickReplyText(const QString& key);

public slots:
    void loadMailConversation(QString account, QStringList mailIds);

    // From the page (through the bridge).
    void slotOperationFromJS(QString account, QString mailKey, int operation);
    void slotShowNextMail(bool next);
    void slotGetMailTime(QString mailKey);
    void slotChangeMailLockState(QString account, QStringList ids, bool cleared);
    void slotChangeMailStarState(QString account, QStringList ids, bool cleared);
    void slotAttachmentContextMenu(QString location);

    // From the mail page: ids joined by ";", cleared true when the flag is off.
    void slotChangeMailReadStateFromMailInfo(QString ids, bool cleared);
    void slotChangeMailStarStateFromMailInfo(QString ids, bool cleared);
    void slotChangeMailLockStateFromMailInfo(QString ids, bool cleared);

signals:
    void signalChangeMailLockStateFromChat(QString account, QStringList ids, bool cleared);
    void signalChangeMailStarStateFromChat(QString account, QStringList ids, bool cleared);
    void signalChangeMailReadStateFromChat(QString account, QStringList ids, bool cleared);
    void signalMailListItemChanged(bool next, QSqlRecord record);
    void signalActionFromChatForm(QString account, QSqlRecord record, int action);
    void signalDeleteFromChatForm(QString account, QSqlRecord record, int unused);
    void signalMoveCopyFromChatForm(QString account, QString mailId, QString box, bool move);
    // A script the view ran on its page (tests follow the page calls).
    void signalScriptRun(QString script);

private slots:
    void slotWebEngineViewMailDetailedCustomContextMenuRequested(const QPoint& pos);
    void slotLinkClicked(const QUrl& url);

private:
    // MailChatForm.cpp
    void selectRecords();
    void showConversationPage();
    void showEmptyPage();
    bool writeGeneratedFiles();
    QString portraitFor(const QString& sender) const;
    int indexOfKey(const QString& key) const;
    QSqlRecord recordFor(const QString& key) const;
    bool anyEncrypted() const;
    void runScript(const QString& script);
    void handOverWorkers();

    // MailChatForm_bridge.cpp
    bool acceptsIds(const QString& account, const QStringList& ids) const;
    void setFlag(const QStringList& ids, const char* column, bool value);
    int conversationState(const char* column) const;

    // MailChatForm_menus.cpp
    void showMailMenu(const QString& mailKey);
    void addBoxMenu(QMenu* parent, const QString& title, bool move, const QString& mailKey, const QString& box);

    Ui::MailChatForm* ui;
    QWebEngineView* m_webView = nullptr;
    ConversationWebPage* m_page = nullptr;
    bridge* m_bridge = nullptr;
    QWebChannel* m_channel = nullptr;
    QString m_folder;
    QStringList m_pictureFiles; // local pictures of the user's own mails on the page
    QString m_account;
    QStringList m_mailIds;
    QList<QSqlRecord> m_records; // newest first
    QString m_reportedKey;
    QString m_reportedAttachment;
    // Quick reply
public:
    // The same table under the name the page's callers use.
    static QString getQuickReplyText(const QString& key) { return quickReplyText(key); }
    // A header value taken from a received mail, without CR, LF and NUL.
    static QString headerSafe(const QString& value);
    // The reply to mail with the answer of key, as the builder takes it;
    // false (nothing to send) for an unknown key or a mail without sender.
    static bool quickReplyMail(const QString& account, const QString& senderName, const QSqlRecord& mail,
                               const QString& key, const QString& replyId, OutgoingMail* out);
    // Replies on their way, by reply id.
    QStringList runningQuickReplies() const { return m_quickReplies.keys(); }

public slots:
    void slotQuickReply(QString account, QString mailKey, QString replyKey);

private slots:
    void slotThreadSmtpSendOver(QString account, QString mailId, bool ok, QString receivers);
    void slotThreadGmailPublicSendOver(QString account, QString mailId, QByteArray reply, QString receivers);

signals:
    // A quick reply ended; receivers holds the bare address it went to.
    void signalQuickSendMailOver(QString account, QStringList receivers, bool ok);

private:
    struct QuickReplyJob {
        QuickReplyInfo info;   // qstrReplyContent: the text that was sent
        QString key;
        QString receiver;      // bare address
        QPointer<QThread> worker;
    };
    QString newReplyId() const;
    bool sendQuickReplyMail(const QString& replyId);
    bool sendQuickReplyGMail(const QString& replyId);
    void finishQuickReply(const QString& replyId, bool ok);
    // Stores the reply row (Sent or Sending) and marks the answered mail;
    // true when it was marked.
    static bool storeQuickReplyResult(const QuickReplyJob& job, bool ok);
    // The view goes: running replies are finished by the worker keeper.
    void handOverQuickReplies();

    QMap<QString, QuickReplyJob> m_quickReplies;

    // Attachments
public:
    // What a double click on an attachment does, by its suffix.
    enum class AttachmentAction { Preview, Open, ConfirmThenOpen, Save };
    static AttachmentAction attachmentActionFor(const QString& path);
    // The file name proposed for a page's link text "name (size)": only the
    // size suffix the page adds goes, never a part of the name.
    static QString saveAsProposal(const QString& linkText);

    // A big-attachment link, parsed and judged before anything starts.
    struct BigAttachmentLink {
        QString downloadLink;  // before "&att="
        QString sealed;        // the sealed description
        QString name, cloudId, cloudType;
        qint64 size = -1;
        QString refusal;       // empty: may be downloaded
        bool ok() const { return refusal.isEmpty(); }
    };
    static constexpr qint64 bigAttachmentCap = Q_INT64_C(4) * 1024 * 1024 * 1024;
    // allowedHosts: host names compared without case; an empty list allows none.
    static BigAttachmentLink parseBigAttachmentLink(const QString& link, const QStringList& allowedHosts);
    // The hosts of the installation's cloud providers and file server.
    static QStringList cloudDownloadHosts();

    // The newest mail's attachments, local paths.
    QStringList attachmentList() const;
    QStringList runningCloudDownloads() const { return m_cloudDownloadJobs.keys(); }
    QStringList runningGmailAttachmentJobs() const { return m_gmailAttachmentJobs.keys(); }

public slots:
    void slotAttachmentDblClick(QString path);
    void slotGetDownloadLink(QString link);
    void slotCancelDownload(QString id);
    void slotActionAttachmentSaveAs();
    // Save dialog for the reported attachment; text is the page's link text.
    void copyFileOperation(QString text);

private slots:
    void slotThreadCloudDownloadProgress(QString id, int percent, QString text, bool flag);
    void slotThreadCloudDownloadFileOver(QString id);
    void slotProcessDownloadAttachmentOver(QString account, QString gmailId, QString mailId, QByteArray result);

signals:
    // The mail list is to fetch the whole message of a header-only IMAP mail.
    void signalGetImapBodyTextFromDetailed(QString account, QString mailId);
    // A Gmail attachment job ended: account, mail id, result.
    void signalDownloadAttachmentOverFromDetailed(QString account, QString mailId, QByteArray result);

private:
    void fetchMissingMailParts();
    void getAttachmentSpecified(const QString& account, const QSqlRecord& mail);
    void downloadBigAttach(const QString& link);
    void reportDownloadProgress(int percent, const QString& id, const QString& text, bool flag);
    // True when path is an attachment of a shown mail.
    bool isShownAttachment(const QString& path) const;
    // 0 cancelled, 1 copied, -1 failed.
    int copyAttachment(const QString& source, const QString& proposal);
    void stopCloudDownloads();
    void openWithDesktop(const QString& path);

    QMap<QString, QPointer<QThread>> m_cloudDownloadJobs;
    QMap<QString, QPointer<QThread>> m_gmailAttachmentJobs;
    QSet<QString> m_bodyFetchAsked;
};
