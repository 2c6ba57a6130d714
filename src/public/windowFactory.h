#pragma once
// Makes the windows and pages that the main window and the mail page open.
// Windows of parts that are not built yet come back as nullptr: the caller
// then shows an empty page or does nothing, and the factory logs the missing
// window once. Tests install their own factory (setInstance) to hand in
// stand-ins and to count what was asked for.
//
// An entry whose window exists is defined in that window's own folder (the
// wizard's in login/), so this layer includes nothing above it.
//
// The callers talk to these objects through signal and slot signatures at
// run time, so a page or dialog that lands later only has to carry the
// signals and slots its callers name (as slots, so invokeMethod finds them).

#include <QSqlRecord>
#include <QString>
#include <QStringList>

class QDialog;
class QObject;
class QThread;
class QWidget;
class ThreadIMAP;
class ThreadPOP;
class ThreadPublic;

class WindowFactory
{
public:
    virtual ~WindowFactory();

    static WindowFactory& instance();
    // Tests: the factory to use from now on; nullptr restores the program's
    // own. The caller keeps ownership.
    static void setInstance(WindowFactory* factory);

    // Sign-in wizard `loginDlg`, without parent, run modally.
    virtual QDialog* createLoginWizard(QWidget* parent);
    // Settings dialog `SystemSetting(page, account, subPage)`.
    virtual QDialog* createSystemSetting(int page, int account, int subPage, QWidget* parent);
    // Dialog that offers a newer version.
    virtual QDialog* createCheckVersionDialog(QWidget* parent);
    // Conversation pane `MailChatForm`.
    virtual QWidget* createConversationPane(QWidget* parent);
    // Compose window `WriteMail`.
    virtual QWidget* createWriteMail(const QSqlRecord& mail, int writeType, const QString& box,
                                     const QString& account, QWidget* parent);
    // Single-mail window `ViewMail`.
    virtual QWidget* createViewMail(const QStringList& mailIds, const QString& account,
                                    const QString& box, QWidget* parent);
    // Contacts page `ContactInfoForm` and calendar page `CalendarForm`.
    virtual QWidget* createContactsPage(QWidget* parent);
    virtual QWidget* createCalendarPage(QWidget* parent);
    // Google sign-in dialog `AuthDlg`.
    virtual QDialog* createGmailAuth(QWidget* parent);
    // Picture preview `AttachmentDisplay(files, current)`: the mail's
    // picture files and the one to show; shown modeless, deletes itself.
    virtual QDialog* createAttachmentDisplay(const QStringList& files, const QString& current, QWidget* parent);

    // Workers of the mail page, so that its tests can record and replace
    // them. The caller configures, connects and starts what it gets.
    // Multi-purpose job `ThreadPublic(account, mode, password, server, port)`.
    virtual ThreadPublic* createThreadPublic(const QString& account, int mode, const QString& password,
                                             const QString& server, const QString& port, QObject* parent);
    // The Gmail refresh-token fetch of an account, off the GUI thread.
    virtual QThread* createGmailTokenFetch(const QString& account, QObject* parent);
    // The receivers of one account, kept and started again for every run.
    virtual ThreadPOP* createThreadPOP(QObject* parent);
    virtual ThreadIMAP* createThreadIMAP(QObject* parent);
    // Gmail receiver `ThreadGmail`: reached through its slots
    // initLoginInfo(QString account, QString accessToken, QString
    // refreshToken, QStringList knownIds) and slotManualStopReceiveMail(),
    // and the receivers' signals.
    virtual QThread* createThreadGmail(QObject* parent);
    // Gmail job worker `ThreadGmailPublic(operation, account, accessToken)`;
    // configured through its slots by name (setModifyMailIDList,
    // setSyncMailIDList, setModifyLabels, setDestLabelID, setBoxName), its
    // end is `signalThreadGmailPublicProcessOver(QString,QByteArray)`.
    // Besides its send jobs 8 and 9 the compose window asks it for drafts,
    // off the GUI thread: 10 creates one (`GmailAPI::createDraft`), 11
    // replaces the draft message given as draft id (`updateDraft`); both
    // are set up by initGmailSendPara(mailId, oldDraftMessageId, "") and
    // end with `signalThreadGmailPublicSendOver` carrying the reply.
    virtual QThread* createThreadGmailPublic(int operation, const QString& account, const QString& accessToken,
                                             QObject* parent);
    // Contact worker `ThreadContact(account, action)` (0 fetch, 1 add,
    // 2 delete, 3 change); configured through its slots setAddContactList
    // (QStringList), setSendMailSuccessFlag(bool), setDeleteContactList
    // (QStringList) and setModifyContactInfo(QString, QString, QString); its
    // end is signalThreadContactProcessOver(QString name, QString result).
    virtual QThread* createThreadContact(const QString& account, int action, QObject* parent);
    // Cloud transfer
    // Big-attachment transfer worker `ThreadCloud(parent)`: configured
    // through its slot initUploadPara(QString account, QString cloudType,
    // QString operation, QString jobId, QString extra, QStringList files,
    // bool encrypt), stopped through slotStopThreadByManual(QString jobId)
    // (a direct call); it reports signalReportUploadProgress(int) and ends
    // an upload with signalUploadFileOver(QString account, QString jobId,
    // QStringList links, QString extra, bool ok, bool encrypt).
    virtual QThread* createThreadCloud(QObject* parent);

    // The program's `About` dialog, shown non-modally without parent.
    virtual QWidget* createAbout(QWidget* parent);

    // Conversation attachments
    // Gmail attachment download `ThreadGetAttachment(account, items, gmailId,
    // accessToken, participants, mailId)`; its end is
    // `signalDownloadAttachmentOver(QString account, QString gmailId,
    // QString mailId, QByteArray result)`.
    virtual QThread* createGmailAttachmentDownload(const QString& account, const QStringList& items,
                                                   const QString& gmailId, const QString& accessToken,
                                                   const QString& participants, const QString& mailId,
                                                   QObject* parent);
    // The cloud transfer worker for one big-attachment download, configured
    // through `initDownloadPara(QString account, QString cloudType, QString
    // operation, QString link, QString sealed, QString target, QString size,
    // QString cloudId)`, stopped by `slotStopThreadByManual(QString id)`;
    // it reports `signalReportDownloadProgress(QString id, int percent,
    // QString text, bool flag)` and `signalDownloadFileOver(QString id)`.
    virtual QThread* createCloudDownload(QObject* parent);

protected:
    // One log line per missing window for the run of the program.
    static void logMissingOnce(const char* window);
};
