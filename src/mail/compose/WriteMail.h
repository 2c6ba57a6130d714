#pragma once
// The compose window: a frameless top-level window with the editor page,
// the recipient rows, the subject, the sender box, the security options and
// the attachment list. One window per request; it deletes itself on close.
//
// Implementation files:
//   WriteMail.cpp          construction and set-up, options, auto-save timer
//   WriteMail_sender.cpp   sender box, signature switch, key-pair job
//   WriteMail_page.cpp     the editor page: script calls and the answers
//                          the window asked for
//   WriteMail_frame.cpp    frameless move and resize, title buttons
//   WriteMail_close.cpp    close (and its question when something is not
//                          saved), geometry, destruction and the hand-over
//                          of running workers
//   WriteMail_factory.cpp  the window factory's entry
//   WriteMail_recipients.cpp  recipient chips, keys, completion, heights,
//                          the contact picker buttons
//   WriteMail_attachments.cpp  attachment list, file dialog, drop, show in
//                          folder
//   WriteMail_source.cpp   filling the window from the mail it answers,
//                          forwards or re-edits
//   WriteMail_send.cpp     the send pipeline: Sending row, mail file built
//                          off the GUI thread, SMTP job and its result
//   WriteMail_checks.cpp   the recipient and subject checks before a send,
//                          and every failure told in the user's language
//                          (send, build, missing keys)
//   WriteMail_stationery.cpp  the stationery button and its picker

#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "mail/message/outgoingMessage.h"
#include "public/framelessFrame.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"

class EditorSurface;
class MsgBox;
class QCheckBox;
class QCompleter;
class QDragEnterEvent;
class QDropEvent;
class QLineEdit;
class QListWidget;
class QThread;
class QTimer;
class QWebChannel;
class ThreadPublic;
class bridge;

namespace Ui {
class WriteMail;
}

class WriteMail : public QWidget
{
    Q_OBJECT

public:
    static constexpr int edgeMargin = 5;

    WriteMail(QSqlRecord record, int writeType, QString box, QString account, QWidget* parent = nullptr);
    ~WriteMail() override;

    // Program to page. Every argument goes in as a script string literal.
    void setContent(const QString& html);
    void changeSign(const QString& signature);
    void getPlainTxt();
    void getHtmlTxt();
    void getContentForDraft(const QString& saveId);
    void insertHtml(const QString& html);
    void setWrittingPaper(const QString& paperStyle);

    // Lays the sender box and the title buttons out for the window's width.
    void layoutTitleButtons();
  // Tool buttons and option boxes side by side, each as wide as its
  // text needs in the language shown.
  void layoutHeaderControls();

    // Workers of the window, by role, for the steps that start them.
    void addSmtpWorker(const QString& sendId, ThreadPublic* worker);
    void addGmailWorker(const QString& sendId, QThread* worker);
    void addCloudWorker(const QString& jobId, QThread* worker);

    QString currentSender() const { return m_currentSender; }
    QString plainText() const { return m_plainText; }
    QString mailId() const { return m_mailId; }
    int writeType() const { return m_writeType; }
    bridge* pageBridge() const { return m_bridge; }
    EditorSurface* editorSurface() const { return m_editor; }
    // The page has loaded and holds the window's content: keys typed into
    // the editor go to the page itself from then on.
    bool isEditorReady() const;
    QTimer* autoSaveTimer() const { return m_autoSaveTimer; }
    FramelessFrame::Region edgeRegion() const { return m_frame.region(); }
    // Requests the page has not answered yet.
    int pendingPlainAnswers() const { return m_pendingPlain; }
    int pendingHtmlAnswers() const { return m_pendingHtml; }
    QStringList pendingDraftAnswers() const { return m_pendingDraftIds; }

signals:
    void signalSendMailOver(QString account, bool ok, QStringList recipients);
    void signalSendDraft(QString account, QString draftId, QString oldMailId);
    void signalCancelSend(QString sendId);
    // An answer of the page to a request of this window (send and draft
    // steps hook in here).
    void signalPlainTextAnswered(QString text);
    void signalHtmlAnswered(QString html);
    void signalDraftContentAnswered(QString html, QString saveId);

public slots:
    void slotPushButtonWriteMailMaximizeClicked();
    void slotNewMessageBurnButtonClicked(bool checked);
    void slotNewMessageEncryptButtonClicked(bool checked);
    void slotCheckBoxDisableForwardingClicked(bool checked);
    void slotComboBoxNewMessageSenderTextChanged(QString text);
    void slotShowHyperLinkForm();
    void slotWebEngineViewLoadFinished(bool ok);
    void slotAutoSaveTimeOut();
    void slotThreadPublicGetRSAProcessOver(QString account, QString result);
    void slotGetTextHtmlFromJS(QString html);
    void slotGetTextHtmlForDraftFromJS(QString html, QString saveId);
    void slotGetTextPlainFromJS(QString text);
    // A paper of the stationery picker: laid under the content in the one
    // form the page takes (stationeryStyle.h); anything else is dropped.
    void slotRecvSelectWrittingPaper(QString paperStyle);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setUpWithAccount(const QString& account);
    void fillSenderBox(const QString& account);
    void setUpSecurityOptions();
    void setUpAutoSave();
    void setUpEditorPage();
    void startThreadGetRSA(const QString& account);
    void runScript(const QString& script);
    // Tells every running worker to stop; nothing is waited for.
    void stopAllThreads();
    // Running workers go to the long-lived keeper, which finishes and
    // deletes them when they end.
    void handOverRunningWorkers();

    Ui::WriteMail* ui;
    QLineEdit* lineEditReceiver = nullptr;
    QLineEdit* lineEditCC = nullptr;
    QLineEdit* lineEditBCC = nullptr;
    QCompleter* completer = nullptr;
    getUserAccountInfo m_userInfo;
    operateDB m_store;
    QStringList attachmentPaths;
    QString m_currentSender;
    QString m_mailId;
    int m_writeType = 0;
    QString m_box;
    QSqlRecord m_record;
    QTimer* m_autoSaveTimer = nullptr;
    QMap<QString, ThreadPublic*> smtpWorkers;
    QMap<QString, QThread*> gmailWorkers;
    QMap<QString, QThread*> cloudWorkers;
    QMap<QString, ThreadPublic*> keyPairWorkers;
    bool closeAfterDraftSave = false;
    QString m_plainText;
    bridge* m_bridge = nullptr;
    QWebChannel* m_channel = nullptr;
    EditorSurface* m_editor = nullptr;
    // Keys typed into the editor before its page is ready.
    class EditorEarlyInput* m_earlyInput = nullptr;
    FramelessFrame m_frame{edgeMargin};
    // The maximize button's size change may arrive after the button's
    // slot (the window system decides): the title buttons follow it then.
    bool m_titleLayoutPending = false;
    // A pending mark per request: the page's answers count only against
    // requests of this window that are still open.
    int m_pendingPlain = 0;
    int m_pendingHtml = 0;
    QStringList m_pendingDraftIds;

    // Recipients, picker, attachments, source mail
    // (WriteMail_recipients.cpp, WriteMail_attachments.cpp)
public:
    void addReceiverAddress(const QString& text);
    void addCCAddress(const QString& text);
    void addBCCAddress(const QString& text);
    void addReceiverAddresses(const QString& text);
    void addCCAddresses(const QString& text);
    void addBCCAddresses(const QString& text);
    // Valid text still in the entry lines becomes chips: first thing of a
    // send and of a draft save.
    void addPendingAddresses();
    static QStringList getAddressesOfList(QListWidget* list);
    QStringList attachments() const { return attachmentPaths; }
    void addAttachments(const QStringList& paths);
    // The file dialog of the add button; tests answer it without a user.
    using FileChooser = std::function<QStringList(QWidget* parent)>;
    static void setFileChooserForTests(FileChooser chooser);

public slots:
    void slotOnEmailChoosed(const QString& text);
    void slotPushButtonReceiverClicked();
    void slotPushButtonCCClicked();
    void slotPushButtonBCCClicked();
    void slotDeleteReceiverMailAdress(QString address);
    void slotDeleteCcMailAdress(QString address);
    void slotDeleteBccMailAdress(QString address);
    void slotLineEditReceiverCustomContextMenuRequested(const QPoint& pos);
    void slotLineEditCCCustomContextMenuRequested(const QPoint& pos);
    void slotLineEditBCCCustomContextMenuRequested(const QPoint& pos);
    void slotActionDeleteReceiverEmailAddressClicked();
    void slotActionDeleteCCEmailAddressClicked();
    void slotActionDeleteBCCEmailAddressClicked();
    void slotLineEditSubjectCustomContextMenuRequested(const QPoint& pos);
    void slotNewMessageAddAttachmentButtonClicked();
    void slotCustomContextMenuRequested(const QPoint& pos);
    void slotActionCheckAttachmentClicked();
    void slotActionDeleteAttachmentClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct RecipientField {
        QListWidget* list;
        QLineEdit* entry;
        QString separators;
    };
    enum FieldIndex { FieldTo = 0, FieldCc = 1, FieldBcc = 2 };
    void setUpRecipients();
    void setUpAttachments();
    RecipientField field(int index) const;
    int fieldOfEntry(const QObject* entry) const;
    // Several adds share one set of the present addresses and one height
    // pass at the end.
    void addOneAddress(int index, const QString& text, QSet<QString>* present = nullptr);
    void addSeveralAddresses(int index, const QString& text);
    bool isAddressInList(QListWidget* list, const QString& text) const;
    void addAddressFromLineEdit(int index);
    void removeLastAddressOfLineEdit(int index);
    void removeAddressOfField(int index, const QString& address);
    void showAddressMenu(int index, const QPoint& pos);
    void removeCurrentAddressOfField(int index);
    void adjustAddressListHeight(QListWidget* list);
    void adjustAllAddressListHeights();
    void getCurrentUserContacts(const QString& account);
    QString selectAddressesFromContacts();
    void addAttachmentItem(const QString& path);
    void rebuildAttachmentList();
    // The completer's list; a string list so a sender switch with many
    // contacts is one refill.
    class contactCompletionModel* m_contactModel = nullptr;

    // (WriteMail_source.cpp)
public:
    // Fills the window from its source record for its write type; run when
    // the editor page has loaded.
    void loadSourceMail();
    QString getSubjectPrefix() const;
    QString buildQuotedMail(const QString& sender, const QString& receivers, const QString& cc,
                            const QString& body) const;
    QString buildQuoteHeader(const QString& sender, const QString& receivers, const QString& cc) const;
    QString removeOwnAddress(const QString& list) const;
    static QString removeDuplicateAddresses(const QString& list);
    // The stored signature as the window shows it: the default one in the
    // user-interface language, any other as written.
    static QString shownSignature(const QString& stored);

private:
    QString recordText(const char* column) const;
    bool recordFlag(const char* column) const;
    QString signatureBlock();
    QString sourceBody() const;
    void refuseForbiddenForward();
    // Send pipeline
public:
    struct OutgoingRecipients
    {
        QStringList to, cc, bcc;
    };
    // What the form holds now (entries as typed).
    OutgoingRecipients outgoingRecipients() const;
    QStringList outgoingAttachments() const;
    // The row of the mail in box; existingId empty: a new row under mailId.
    // The window adopts the row's id.
    void saveMailToLocalDB(const QString& box, const QString& mailId, const QString& existingId,
                           const QString& html);
    // Stops a send under way; the row stays in Sending.
    void cancelSend();
    bool isSending() const { return m_sendStage != SendIdle; }
    QString sendId() const { return m_sendId; }

public slots:
    void slotSendClicked();

private slots:
    void slotSendPlainTextAnswered(QString text);
    void slotSendHtmlAnswered(QString html);
    void slotSendMailStatus(QString account, QString mailId, bool sent, QString receivers);
    void slotNotifyChangeToSSL(QString account);

public:
    // Checks of a send (WriteMail_checks.cpp): every recipient a mail
    // address (text still typed in an entry line counts), at least one
    // recipient, and a subject or the user's word that none is wanted.
    bool checkRecipientsAndSubject();
    // The box shown last (error, sending, success), null when none is up.
    MsgBox* currentBox() const;
    // Why the key-pair job of an account brought no keys, if it ran here.
    QString keyPairFailure(const QString& account) const { return m_keyPairFailures.value(account); }
    // The text of a failed send and of a failed build, in the user's
    // language.
    static QString sendFailureText(int failure);
    static QString buildFailureText(const OutgoingBuildResult& result);
    static QString keyPairFailureText(const QString& failureWord);

private:
    // A key pair is missing: why (a job still runs, or why the last one
    // brought none), and the job again when none runs.
    void showKeysMissingBox();
    // A failed build: the RSA box, the key box or the failure with its
    // cause; prefix is the send's or the draft's "not saved: %1" text.
    void showBuildFailureBox(const OutgoingBuildResult& result, const QString& prefix);
    MsgBox* keepAsCurrentBox(MsgBox* box);
    QPointer<MsgBox> m_currentBox;
    QMap<QString, QString> m_keyPairFailures;

    enum SendStage { SendIdle, SendWaitPlain, SendWaitHtml, SendBuilding, SendTransmitting };
    void setUpSendPipeline();
    OutgoingMail outgoingMail(const QString& html);
    void mailFileBuilt(const OutgoingBuildResult& result);
    void finishSend(bool ok, const QStringList& recipients);
    // linkId: the id the teaser's "decode online" link names.
    OutgoingEncryption outgoingEncryption(const QString& linkId) const;
    MsgBox* showSendBox(const QString& title, const QString& text, int kind);
    // A failed send with its cause (jobs::SendFailure).
    void showSendFailureBox(int failure);
    // Hands the built file to an SMTP job; sendId names the file.
    void sendMailMessage(const QString& recipientText, const QString& sendId);
    // Auto-save starts again after a send or an upload that did not go out
    // (when the user has it on).
    void resumeAutoSave();
    // The modal box while the job runs; returns when it ends or on Cancel.
    void runSendingBox(bool encrypted);
    void showSendSuccessBox();

    SendStage m_sendStage = SendIdle;
    // Cancel was pressed: the job stops before the mail's end, or the
    // server's answer to the whole mail is waited for and shown.
    bool m_cancelRequested = false;
    QString m_sendId;
    QString m_sendFileId;
    QString m_sendPlainText;
    QStringList m_sendRecipients;
    QString m_sendTlsRetryPort;
    // The sending box while it runs, else null.
    QWidget* m_sendingBox = nullptr;
    // Stationery
    // (WriteMail_stationery.cpp)
public:
    // The picker of the last press of the stationery button, else null.
    class WrittingPaper* stationeryPicker() const { return m_paperPicker; }

public slots:
    void slotNewMessageWrittingPaperButtonClicked();

private:
    void setUpStationery();
    // A child of the window; an earlier one is deleted when a new opens.
    class WrittingPaper* m_paperPicker = nullptr;
    // Cloud
    // (WriteMail_cloud.cpp) Attachments too big for one mail: the warning,
    // the upload through the cloud transfer worker with its progress
    // window, and the block of download links the mail carries instead.
public:
    // Starts the upload of the whole attachment list under jobId; a job id
    // already uploading starts nothing.
    void uploadFileToCloud(const QString& cloudType, const QString& extra, const QString& jobId, bool encrypted);
    // The link block for a ";;"-joined list of link records; encrypted says
    // whether the files were uploaded encrypted (it picks the cloud id).
    // Empty with *errorText set when no block can be built.
    QString getCloudAttachmentHtml(const QString& cloudLinkText, bool encrypted, QString* errorText = nullptr);
    // The cloud id a reader needs: the account's own (or the installation's
    // default) for an encrypted upload, empty for one sent in the clear.
    QString cloudIdForUpload(bool encrypted);
    QString cloudLinks() const { return m_cloudLinks; }
    QStringList runningUploads() const { return m_runningUploads.keys(); }

public slots:
    void slotThreadCloudUploadFileOver(QString account, QString jobId, QStringList links, QString extra, bool ok,
                                       bool encrypted);
    void slotCloudUploadFileCancel(QString jobId);

private:
    // Send with attachments above the dialog limit: asks, then uploads.
    void offerCloudUpload(bool encrypted);
    void showCloudFailureBox(const QString& text);
    QMap<QString, QThread*> m_runningUploads;
    // The link records of the last successful upload, and the block made
    // from them; both emptied by every press of Send.
    QString m_cloudLinks;
    QString m_cloudLinkBlock;
    int m_cloudWorkerSerial = 0;
    // Insert and capture
    // WriteMail_insert.cpp: the hyperlink dialog, the picture button and
    // the picture tags; WriteMail_capture.cpp: the screen capture
    // (screenshot/screenCapture.h) and the insert of its picture.
public:
    // The picture tag of a local file: the narrow form when the picture is
    // narrower than the editor, else scaled to the editor's width. The
    // source is the file's URL fully encoded, so any file name survives the
    // page and the message builder's picture scan.
    QString getImageHtml(const QString& path) const;
    static QString localPictureUrl(const QString& path);
    // The anchor for a typed address, the address its target and its text.
    static QString hyperlinkHtml(const QString& url);
    // The picture button's file dialog; tests answer it without a user.
    using PictureChooser = std::function<QStringList(QWidget* parent)>;
    static void setPictureChooserForTests(PictureChooser chooser);
    // The capture's overlay while it is up, else null.
    class TransparentWindow* captureOverlay() const;

public slots:
    void slotGetHyperLinkURL(QString url);
    void slotNewMessageInsertPicButtonClicked();
    void slotNewMessageScreenShotsButtonClicked();
    void slotScreenShotDoCut();

private:
    void setUpInsertAndCapture();
    // Made at the first capture; holds the overlay while it is up.
    class ScreenCapture* m_capture = nullptr;
    // Close
    // (WriteMail_close.cpp) A window with something not saved asks before
    // it goes: save as a draft, discard, or go back.
public:
    // Choices of the question; DialogRunner answers give these codes.
    enum CloseChoice { CloseGoBack = 0, CloseSaveDraft = 1, CloseDiscard = 2 };
    // Something typed, chosen or attached since the last successful save
    // (a stored draft or the Sending row).
    bool hasUnsavedChanges() const;

public slots:
    void slotEditorContentChanged();

private:
    // What the fields hold, to compare with the state last saved.
    QString fieldsSnapshot() const;
    // The content a save takes, as the page answered with it: the page's
    // change reports before the answer and the fields then. It counts as
    // saved once that save went through.
    struct ContentMark
    {
        int changes = 0;
        QString fields;
    };
    ContentMark contentMark() const { return {m_editorChanges, fieldsSnapshot()}; }
    void contentSaved(const ContentMark& mark);
    void resetSavedContent();
    bool m_closeConfirmed = false;
    int m_editorChanges = 0;
    int m_savedChanges = 0;
    QString m_savedFields;
    // Gmail send
    // (WriteMail_gmailSend.cpp)
public:
    // Jobs of the Gmail worker: a send, and a send that first removes the
    // server draft the mail was saved as.
    static constexpr int gmailJobSend = 8;
    static constexpr int gmailJobSendDraft = 9;
    // Hands the built file to a Gmail job; sendId names the file.
    void sendGmailMessage(const QString& recipientText, const QString& sendId);
    bool isSendingOverGmail() const { return m_sendOverGmail; }

public slots:
    void slotThreadGmailPublicSendOver(QString account, QString sendId, QByteArray reply, QString recipientText);

private:
    // The Gmail draft a send replaces, empty when there is none.
    QString gmailDraftToReplace() const;
    bool m_sendOverGmail = false;
    // Drafts
    // (WriteMail_drafts.cpp)
public:
    // Jobs of the Gmail worker for drafts: a new one, and one that replaces
    // the message given as draft id (both upload the file named by mail id
    // and answer with the stored message's JSON).
    static constexpr int gmailJobCreateDraft = 10;
    static constexpr int gmailJobUpdateDraft = 11;
    // The Gmail message this window's draft is stored as, empty before.
    QString gmailDraftId() const { return m_gmailDraftId; }
    // A save under way: page asked, file being built or Gmail job running.
    bool isSavingDraft() const { return m_draftBusy || !m_pendingDraftIds.isEmpty(); }

public slots:
    void slotNewMessageSaveDraftButtonClicked();
    // The mail list gave an uploaded draft (named by its file id) the id
    // the server knows it by.
    void slotDraftMailIdChanged(QString account, QString localMailId, QString serverMailId);
    void slotThreadGmailPublicDraftOver(QString account, QString fileId, QByteArray reply, QString unused);

private slots:
    void slotDraftContentAnswered(QString html, QString saveId);

private:
    void setUpDrafts();
    void requestDraftContent();
    void saveDraft(const QString& saveId, const QString& html, const ContentMark& mark);
    void buildDraftFile(const QString& saveId, const QString& html,
                        std::function<void(const OutgoingBuildResult&)> done);
    void draftBuiltForImap(const OutgoingBuildResult& result, const QString& saveId, const QString& html,
                           const ContentMark& mark);
    void draftBuiltForGmail(const OutgoingBuildResult& result, const QString& saveId, const QString& html,
                            const ContentMark& mark);
    // The mail is kept as a local row and the user hears why the draft did
    // not get further (once per window for auto-save).
    void draftBuildFailed(const OutgoingBuildResult& result, const QString& saveId, const QString& html);
    // False when the save ends here: the build failed, or a send began
    // meanwhile (its files are removed then).
    bool draftBuildUsable(const OutgoingBuildResult& result, const QString& saveId, const QString& html);
    bool isDraftCopyUploading(const QString& rowId) const;
    // The name under which the mail list knows the window's earlier copy.
    QString earlierDraftName() const;
    void draftSaveEnded(bool stored);

    bool m_draftBusy = false;
    // An auto-save that cannot build the draft says why once per window.
    bool m_draftFailureTold = false;
    QString m_lastSaveId;
    // Content that arrived while a save ran: saved when it ends.
    QString m_queuedSaveId;
    QString m_queuedHtml;
    ContentMark m_queuedMark;
    // The content of the Gmail save under way, saved once Gmail has it.
    ContentMark m_gmailDraftMark;
    // The save-draft button was pressed for the save under way: its
    // failure is told every time, an auto-save's only once.
    bool m_draftAskedByUser = false;
    // IMAP copies on their way up: file id -> row id.
    QMap<QString, QString> m_uploadingDrafts;
    QString m_gmailDraftId;
    QString m_gmailDraftJobId;
};
