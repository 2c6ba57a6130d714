#pragma once

// The mail page of the main window: folder tree, mail list, preview and the
// toolbar above them.
//
// The implementation is split by concern:
//   MailInfoForm.cpp           construction, widget look-up, fixed wiring,
//                              window and page buttons
//   MailInfoForm_layout.cpp    width-driven toolbar, preview layouts, the
//                              blank / conversation page switch
//   MailInfoForm_accounts.cpp  accounts at start, added and removed, receive
//                              timers, version check, running-worker lists
//   MailInfoForm_migration.cpp the stores of an older installation
//   MailInfoForm_stores.cpp    damaged account stores: the look before any
//                              use, the notice, the account listed as
//                              unreadable
//   MailInfoForm_tree.cpp      the folder tree: items, icons, counters
//   MailInfoForm_folders.cpp   archive folders and their server jobs
//   MailInfoForm_boxes.cpp     box selection, list loading, the search fields
//   MailInfoForm_list.cpp      the list's controller (model, filter, delegate)
//   MailInfoForm_receive.cpp   receive runs: triggers, the receivers and
//                              their progress windows, the end of a run,
//                              notices
//   MailInfoForm_arrivals.cpp  new mails into the shown list, in slices
//   MailInfoForm_popup.cpp     the new-mail announcement
//   MailInfoForm_actions.cpp   read and star flags, move and copy
//   MailInfoForm_actionsDelete.cpp  delete, and the results of sends,
//                              quick replies and draft uploads
//   MailInfoForm_lock.cpp      locking and the security-code gate
//   MailInfoForm_open.cpp      the click on a mail and the compose window
//   MailInfoForm_viewer.cpp    single-mail windows and their body fetches
//   MailInfoForm_view.cpp      next / previous mail and the pane's IMAP body
//   MailInfoForm_menus.cpp     the pop-up menus, built apart from running
//   MailInfoForm_export.cpp    .eml and log export
//   MailInfoForm_teardown.cpp  the bounded wait for every worker at the end

#include <QMap>
#include <QVariantList>
#include <functional>
#include <QModelIndex>
#include <QPointer>
#include <QPoint>
#include <QSet>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include "public/mail_message.h"

class MsgBox;
class QFrame;
class QIcon;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace Ui {
class MailInfoForm;
}

class MailInfoForm : public QWidget {
  Q_OBJECT

 public:
  MailInfoForm(bool cameFromLogin, QWidget* parent);
  ~MailInfoForm() override;

  // Announces new mail of a receive run: pop-up, then sound.
  void popupNewMailTip(int newCount, QString account, QString mailId, QString box);

  // Shows an account's first box with a search text (contacts page request).
  void selectAccountBoxWithSearch(QString account, QString text);

  // Empty list: the blank page; otherwise the conversation of these mails.
  void showMailConversation(QStringList mailIds);

 signals:
  // 0 minimise, 1 maximise/restore, 2 close.
  void signalMainWindowButtonClicked(int button);
  // 1 contacts, 2 calendar.
  void signalWidgetMainMenuClicked(int page);
  void signalShowLoginForm();
  void signalShowSystemSettingForm(int page, int account, int subPage);
  // An account's last receive run failed (failure: what the user is told)
  // or, with an empty failure, went through; the tray shows it.
  void signalReceiveFailureChanged(QString account, QString failure);

 public slots:
  // restored: true when the window has just returned to normal size.
  void slotMailInfoFormMaximized(bool restored);
  void slotUpdateTreeWidgetMailFormBoxNoSignal(QString account, bool added);
  void slotUpdateThreadAutoStatus(QString account, bool on);
  void slotSendMailOverProcess(QString account, bool ok, QStringList info);
  void slotSendDraftProcess(QString account, QString mailId, QString result);
  void slotShowViewMailForm(QString account, QString mailId, QString box);

  // Window and page buttons (the menus reuse the close action).
  void slotPushButtonMainWindowMinimizeClicked();
  void slotPushButtonMainWindowMaximizeClicked();
  void slotPushButtonMainWindowCloseClicked();
  void slotPushButtonMainWindowContactClicked();
  void slotPushButtonMainWindowCalendarClicked();

  // Preview layouts, offered by the page-layout menu.
  void slotActionBottomPreview();
  void slotActionRightPreview();
  void slotActionDisplayMailListOnly();

  // Toolbar, tree, list and search actions.
  void slotToolButtonMailInfoWindowMenuReceive();
  void slotToolButtonMailInfoWindowMenuWrite();
  void slotToolButtonMailInfoWindowMenuReply();
  void slotToolButtonMailInfoWindowMenuReplyAll();
  void slotToolButtonMailInfoWindowMenuForward();
  void slotToolButtonMailInfoWindowMenuDelete();
  void slotPushButtonMailInfoWindowMenuExtra();
  void slotPushButtonMailInfoWindowMenuDropDownClicked();
  void slotPushButtonSearchExtensionClicked();
  void treeWidgetMailBoxItemClicked(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void slotTreeWidgetMailFormBoxInfoItemDoubleClicked(QTreeWidgetItem* item, int column);
  void slotTreeWidgetMailBoxCustomContextMenuRequested(QPoint pos);
  void slotTreeWidgetMailFormBoxItemExpanded(QTreeWidgetItem* item);
  void slotSplitterMailMoved(int pos, int index);
  void slotTreeViewMailListClicked(QModelIndex index);
  void slotTreeViewMailListDoubleClicked(QModelIndex index);
  void slotLineEditSearchMailTextChanged(QString text);
  void slotLineEditExternSearchTextChanged(QString text);
  void slotLineEditCustomContextMenuRequested(QPoint pos);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void findFormWidgets();
  void connectMailFormSignals();
  // The layout steps of the start-up: search margins, hidden extended
  // search and extra button, conversation pane, splitter sizes.
  void initFormLayout();
  void initMailChatForm();
  void applyToolbarWidth(int width);
  void setMaximizeButtonImages(const QString& normal, const QString& hover, const QString& pressed);

  // The list's context menus (MailInfoForm_menus.cpp), a date group's icon
  // (MailInfoForm_list.cpp) and the tree's height (MailInfoForm_tree.cpp).
  void popupRootContextMenuForMailList(QModelIndex index);
  void popupChildContextMenuForMailList(QModelIndex index);
  void setMailGroupIcon(QModelIndex index, const QString& image);
  void fitFolderTree();

  Ui::MailInfoForm* ui = nullptr;

  QWidget* widgetMailFormHeader = nullptr;
  QPushButton* pushButtonMainWindowMinimize = nullptr;
  QPushButton* pushButtonMainWindowMaximize = nullptr;
  QPushButton* pushButtonMainWindowClose = nullptr;
  QLabel* labelBodyLogo = nullptr;
  QToolButton* toolButtonMailInfoWindowMenuReceive = nullptr;
  QToolButton* toolButtonMailInfoWindowMenuWrite = nullptr;
  QToolButton* toolButtonMailInfoWindowMenuReply = nullptr;
  QToolButton* toolButtonMailInfoWindowMenuReplyAll = nullptr;
  QToolButton* toolButtonMailInfoWindowMenuForward = nullptr;
  QToolButton* toolButtonMailInfoWindowMenuDelete = nullptr;
  QPushButton* pushButtonMailInfoWindowMenuDropDown = nullptr;
  QPushButton* pushButtonMailInfoWindowMenuExtra = nullptr;
  QFrame* frameMailInfoWindowExtended = nullptr;
  QSplitter* splitterMail = nullptr;
  QTreeWidget* treeWidgetMailFormBoxInfo = nullptr;
  QPushButton* pushButtonAddNewAccount = nullptr;
  QWidget* widgetMainMenu = nullptr;
  QPushButton* pushButtonMainWindowMail = nullptr;
  QPushButton* pushButtonMainWindowContact = nullptr;
  QPushButton* pushButtonMainWindowCalendar = nullptr;
  QTreeView* treeViewMailList = nullptr;
  QLineEdit* lineEditSearchMail = nullptr;
  QLabel* labelMailInfoFormSearch = nullptr;
  QLabel* labelMailInfoFormMailAccount = nullptr;
  QStackedWidget* stackedWidgetDetailedMailInfoForm = nullptr;
  QPushButton* pushButtonSearchExtension = nullptr;
  QWidget* widgetExtension = nullptr;
  QLineEdit* lineEditSender = nullptr;
  QLineEdit* lineEditReceiver = nullptr;
  QLineEdit* lineEditSubject = nullptr;

  // The last modeless tip box shown; it closes and deletes itself.
  MsgBox* messageBox = nullptr;
  // Conversation pane from the window factory; nullptr until it exists.
  QWidget* mailChatForm = nullptr;

  bool cameFromLogin = false;
  QString currentAccount;
  QString currentBox;

  // ==== mail list view: implemented in MailInfoForm_list.cpp ============
  // The list's model, filter and delegate live in a MailListController;
  // these members and operations are the page's handle on them.
 public:
  // Run once by the construction: model, filter sorted newest first,
  // delegate kept for the compact layout, header; wide layout.
  void initMailListView();
  void createMailListModel();
  void initMailListHeader();
  void setMailListWideColumns(bool wide);
  void setGroupRowsSpanned(bool spanned);
  // Wide above 350 pixels of list width, compact up to it.
  void updateMailListLayout();
  // Proxy indexes; the selection when the list is empty.
  void deleteTreeViewItemWithIndex(QList<QModelIndex> proxyIndexes);
  QList<QModelIndex> getGroupChildIndexes(QModelIndex groupIndex);
  QStringList getSelectedMailIds();
  bool getSelectedFlagState(int column, bool value);
  class QSqlRecord getMailRecordById(QString mailId);

  class MailListController* mailListController() const { return mailList; }

 private:
  class MailListController* mailList = nullptr;
  class TreeModel* mailListModel = nullptr;
  class MailSortFilterProxyModel* mailListProxy = nullptr;
  class MailItemDelegate* mailItemDelegate = nullptr;
  class QAbstractItemDelegate* defaultItemDelegate = nullptr;
  // ==== end of mail list view ===========================================

  // Accounts and lifecycle
  // MailInfoForm_accounts.cpp: start-up of the accounts, one account's
  // set-up, adding and removing accounts, receive timers, the version
  // check, the running-worker lists and stop requests.
  // MailInfoForm_teardown.cpp: the destructor's stop, bounded wait and the
  // process-wide clean-up after it.
  // MailInfoForm_migration.cpp: the stores of an older installation.
 public:
  // How long the teardown waits for all workers together.
  static constexpr int teardownBoundMs = 5000;
  // Tests: a shorter bound; 0 restores teardownBoundMs.
  static void setTeardownBoundForTests(int ms);

  bool isPublicWorkerRunning(QString name) const;
  void removePublicWorker(QString name);
  // Names, connects (end signal to slotThreadPublicProcessOver), lists and
  // starts a job whose end the page waits for.
  void startPublicJob(class ThreadPublic* job, const QString& name);

  // The same for a Gmail job (named account, operation, ids); its end slot
  // comes with the Gmail work.
  void startGmailJob(class QThread* job, const QString& name);

  const QMap<QString, class QTimer*>& receiveTimers() const { return autoReceiveTimers; }
  const QList<class QThread*>& runningGmailJobs() const { return runningGmailWorkers; }
  const QList<class ThreadPublic*>& runningPublicJobs() const { return runningPublicWorkers; }
  QString shownAccount() const { return currentAccount; }

 public slots:
  void slotShowUserMail();
  void slotThreadPublicProcessOver(QString name, QString result);
  void slotCheckNewVersionOver(bool newer);

 private:
  void initAccounts();
  void addAccountToMailForm(const QString& account);
  void checkSecurityCodeSetOnServer(const QString& account);
  void printUserServerInfo(const QString& account);
  void checkNewVersion();
  void initNewMessageSoundPath();
  void stopAccountWorkers(const QString& account);
  void stopAllWorkers();
  // One-shot workers the page starts without keeping them: released when
  // they end, waited for by the teardown.
  void startDetachedWorker(class QThread* worker);
  void teardown();
  void migrateAccountStores();
  // Every listed account's store is looked at before anything opens it; a
  // damaged one is never opened (operateDB refuses it), is listed as
  // unreadable without boxes, gets no timer, job or run, and is named
  // again, with where its file is, whenever the user asks for its mail.
  void checkAccountStores();
  bool isStoreUnreadable(const QString& account) const;
  void addUnreadableAccountItem(QTreeWidgetItem* item, const QString& account);
  QString unreadableStoreText(const QString& account) const;
  void tellUnreadableStores(const QStringList& accounts);
  QStringList unreadableAtStart;

  // Implemented in the tree files (M2).
  void initFolderNames();
  void addAccountFolderTree(QString account);
  void updateUnreadCounters(QString account);
  int findAccountItemIndex(QString account);

  QMap<QString, class QTimer*> autoReceiveTimers;
  QMap<QString, class ThreadPOP*> popReceivers;
  QMap<QString, class ThreadIMAP*> imapReceivers;
  // The Gmail receiver and job classes come with the Gmail work; the page
  // reaches them through their stop slots by name.
  QMap<QString, class QThread*> gmailReceivers;
  QList<class ThreadPublic*> runningPublicWorkers;
  QList<class QThread*> runningGmailWorkers;
  QMap<QString, class progressDialog*> receiveProgressDialogs;
  QList<QPointer<class QThread>> detachedWorkers;

  // Folder tree and boxes
  // MailInfoForm_tree.cpp: the folder display names, the tree build per
  // account with its archive folders, icons, unread counters and height.
  // MailInfoForm_boxes.cpp: box selection with the lock-box gate, the list
  // query with bound values, the search fields.
  // MailInfoForm_folders.cpp: the tree's menus, new, rename and delete of
  // archive folders, the folder jobs and the folder list from the server.
 public:
  // The lock box asks this before it shows locked mails: true lets the
  // selection go on. Tests replace it; an empty function restores the
  // security-code dialogs.
  using LockBoxGate = std::function<bool(const QString& account)>;
  static void setLockBoxGate(LockBoxGate gate);

  QString shownBox() const { return currentBox; }
  QTreeWidget* folderTree() const { return treeWidgetMailFormBoxInfo; }
  // The rule of the shown box, values bound in order.
  QString mailListWhereClause(QVariantList* values);
  QStringList blacklistOf(QString account);
  bool hasSendingMails(QString account);
  void refreshFolderIcons();
  void startThreadGetFolderListFromServer(QString account);
  void addArchiveFolderItems(QTreeWidgetItem* accountItem, QString archiveList, bool rebuild);
  // Name checks of a folder the user names; true (refused) after showing why.
  bool isInvalidFolderName(QString name);
  bool isRepeatedFolderName(QString name);
  // The last warning's text, for tests.
  QString lastFolderWarning() const { return folderWarning; }

 public slots:
  void slotThreadPublicGetUIDListOver(QString name, QString archiveList);
  void slotActionAddNewFolderOnly();
  void slotActionSubArchiveFolderRename();
  void slotActionSubArchiveFolderDelete();
  void slotDeleteFolderProcess(int choice);
  void slotTreeWidgetMailFormBoxItemChanged(QTreeWidgetItem* item, int column);
  void slotActionChangeArchiveFolderReadState();
  void slotActionSubArchiveFolderChangeReadState();

 private slots:
  void slotFolderJobOver(QString name, QString result);

 private:
  QTreeWidgetItem* addBoxItem(QTreeWidgetItem* parent, const QIcon& icon, const QString& text,
                              const QString& boxName, bool editable);
  QIcon boxIcon(const QString& itemText, bool current) const;
  void loadShownBox();
  bool passLockBoxGate(const QString& account);
  void showFolderWarning(const QString& text);
  void showArchiveFolderMenu();
  void attachRenameHandling();
  void detachRenameHandling();
  void startFolderJob(QString account, int job, QString folderArgument, int wait);
  void startRenameFolderJob(QString account, QString oldServer, QString newServer);
  QStringList deleteArchiveFolderMails();
  void removeCurrentArchiveFolder();
  // Takes an archive folder's item (and its parent node when it was the
  // last) out of the tree and its entry out of the stored list.
  void dropArchiveFolderItem(QTreeWidgetItem* item, const QString& account, bool selectAccount);
  // A new archive folder of the shown account under the default name: its
  // item, its list entry and the server's CREATE; nullptr when the name is
  // taken already.
  QTreeWidgetItem* addNewArchiveFolder(QString* server);
  // Current item, shown, its name editor open and watched for the rename.
  void openNewFolderEditor(QTreeWidgetItem* item);
  void renameArchiveFolder(QTreeWidgetItem* item, int column);
  // The move waiting for its new folder's name (slotActionAddNewFolderWithMove).
  void runNewFolderMove();
  void moveIntoNewFolder(const QString& account, const QStringList& ids, const QString& fromBox,
                         const QString& folder);
  void storeArchiveList(const QString& account, const QString& list);
  QString storedArchiveList(const QString& account);

  QString folderNameInbox;
  QString folderNameEncrypt;
  QString folderNameSending;
  QString folderNameDrafts;
  QString folderNameSent;
  QString folderNameDeleted;
  QString folderNameJunk;
  QString folderNameArchive;
  QTreeWidgetItem* currentAccountItem = nullptr;
  bool renameHandlingAttached = false;
  QString folderWarning;
  // Folder jobs that wait for a create of the same folder: the create's
  // job name, then what to start once it ended well.
  QMap<QString, QList<std::function<void()>>> afterCreate;
  // Folder jobs whose last run failed, by job name.
  QSet<QString> failedFolderJobs;
  std::function<void()> newFolderMove;
  QTreeWidgetItem* newFolderMoveItem = nullptr;

  // Receiving runs (MailInfoForm_receive.cpp)
 public:
  // One run of the account; an account whose receiver is still busy (its
  // last end signal not handled yet) starts nothing.
  void receiveMailForAccount(QString account, bool showProgress);
  // "password,mailtype,recserver,recport", the password decrypted; false
  // (with a log line ending in the account) when unusable.
  bool getUserSettingInfo(const QString& account, QStringList& info);
  bool isReceiverBusy(const QString& account) const;
  // Why the account's last run failed, as the user is told; empty after a
  // run that went through.
  QString lastReceiveFailure(const QString& account) const { return lastFailures.value(account); }
  // Mails announced for the shown list go in slices (MailInfoForm_arrivals.cpp):
  // the first waits at most arrivalFlushMs for others to join it, and a
  // slice takes what fits into about arrivalSliceBudgetMs; a backlog goes
  // on in the next turn of the event loop, so a long run never blocks it.
  static constexpr int arrivalFlushMs = 40;
  static constexpr int arrivalSliceBudgetMs = 8;
  // Everything announced, now, in one slice (tests, benchmarks).
  void flushArrivedMails();
  int arrivedMailsWaiting() const { return arrivedMails.size() - arrivedTaken; }

 public slots:
  void slotAutoReceiveTimeout();
  void slotStartReceiveThread();
  void slotReceiveOverAllMails(int status, int newCount, QString account, QString mailId, QString box);
  void slotNotifyChangeToSSL(QString account);
  void slotReceiveMailFailed(QString account, QString reason);
  // The account's server went silent and its run ended: told in words of
  // the user's language, instead of the generic failure notice.
  void slotReceiveServerSilent(QString account, int silentMs);
  // A receiver stored a mail: shown when it belongs to the shown box.
  void slotUpdateMailList(QString account, QString box, MailMessage mail);

 private:
  void receivePopMail(QString account, QString password, QString server, QString port, QStringList knownIds);
  void receiveImapMail(QString account, QString password, QString server, QString port);
  void receiveGmailMail(QString account, QStringList knownIds);
  void connectReceiver(QThread* receiver, const QString& account, bool pop, bool gmail);
  void startReceiver(QThread* receiver);
  void showReceiveNotice(const QString& account, const QString& text);
  void dropArrivedMails();

  // Receivers whose last run has not been ended by slotReceiveOverAllMails.
  QSet<QThread*> busyReceivers;
  // Accounts already told that receiving fails (or that their login data
  // are unusable); cleared by the next run of the account that succeeds.
  QSet<QString> receiveFailureTold;
  // Accounts whose current run reported a failure.
  QSet<QString> runFailed;
  // Accounts whose current run was told as a silent server.
  QSet<QString> silentRuns;
  // Accounts whose current run shows its progress window.
  QSet<QString> progressShownForRun;
  // The failure of each account's last run, until one goes through.
  QMap<QString, QString> lastFailures;
  void setLastFailure(const QString& account, const QString& failure);
  // Accounts told that their server takes only TLS now.
  QSet<QString> tlsSwitchTold;
  // The TLS port each POP3 receiver was given for its retry.
  QMap<QString, QString> tlsRetryPorts;
  // Announced mails of the shown box; those before arrivedTaken went in.
  QVector<MailMessage> arrivedMails;
  int arrivedTaken = 0;
  int arrivalSliceRows = 64;   // what fitted the budget last time
  class QTimer* arrivalTimer = nullptr;
  // Senders the shown list's query hides (the Inbox's blacklist).
  QStringList arrivalHiddenSenders;
  struct NewMailNotice {
      int newCount;
      QString account, mailId, box;
  };
  // Announcements of runs whose mails are still going into the list.
  QList<NewMailNotice> noticesAfterArrivals;
  void insertArrivalSlice();
  int insertArrivedMails(int limit, qint64 maxWalk);
  void announceNewMail(int newCount, const QString& account, const QString& mailId, const QString& box);
  void announceWaitingNotices();

  // Mail actions
  // MailInfoForm_actions.cpp: read and star flags, move and copy, the IMAP
  //   and Gmail job starters (one job per mail folder) and Gmail job ends.
  // MailInfoForm_actionsDelete.cpp: delete and its callers, send and draft
  //   results.
  // MailInfoForm_lock.cpp: the security-code gate, lock and unlock, their
  //   account-server requests, the server's lock list, opening a mail from
  //   the new-mail pop-up.
  // MailInfoForm_folders.cpp (with the folder tree): folder delete keeping
  //   its mails, new folder and move.
  // Flags travel as their value before the change ("previous").
 public:
  enum class MailFlag { Read, Star };
  void updateFlagInStore(MailFlag flag, QString account, QStringList mailIds, bool previous);
  void updateFlagOnServer(MailFlag flag, QString account, QStringList mailIds, bool previous);
  void announceFlagChange(MailFlag flag, const QString& mailIds, bool previous);
  void changeSelectedMailsFlag(MailFlag flag, bool previous);
  // updateRows: the list's rows of these mails follow (the change came from
  // a pane or viewer, not from the row itself).
  void changeMailsFlag(MailFlag flag, const QString& account, const QStringList& mailIds, bool previous,
                       bool updateRows);

  void moveCopySelectedMails(QString toBox, bool move);
  void changeMailListToSpecialBox(QString account, QStringList mailIds, QString fromBox, QString toBox, bool move);
  // False only when the user declined the confirmation.
  bool deleteMails(QString account, QString box, QStringList mailIds);

  // Server jobs: one per folder of the mails' own ids ("<box>-uid-<n>"),
  // whatever box is shown; ids of no server folder start nothing.
  void startThreadForImapMoveCopyAction(QString account, QStringList mailIds, QString toBox, bool move);
  void startThreadForImapStoreFlags(QString account, QStringList mailIds, QString flag, bool remove, int mode);
  QThread* newGmailJob(const QString& account, int operation, const QString& name, const char* busyLog);
  void startThreadForGmailAction(QString account, QStringList mailIds, QString label, bool remove, int operation);
  void deleteMailFromGmailServer(QString account, QString box, QStringList mailIds);
  void startThreadForPopDelete(QString account, QStringList mailIds);
  void startThreadForDraftAppend(QString account, QString mailId);
  void addContactsAfterSend(QString account, QStringList receivers, bool sendOk);
  // Gmail's label for a box: DRAFT, SENT, TRASH, else the box itself.
  static QString gmailLabelOfBox(const QString& box);

  bool checkHaveSetSecurityCode(QString account);
  // The gate: true when the user did not pass, for that account.
  bool securityCodeCheckFailed(QString account);
  // The one question every opening of a mail asks: true when the mail is
  // not locked (its stored islock), is shown in the lock box that was
  // passed at selection, or the gate was passed for its account.
  bool mayOpenMail(QString account, QString mailId);
  // Rule of "no code yet": true when the account has a code, or the user
  // has just set one.
  bool ensureSecurityCodeSet(QString account);
  // An unlock outside the lock box: the rule above, then the gate when the
  // account already had a code.
  bool passUnlockGate(QString account);

  QString getLockAttachNames(QString account, QStringList mailIds, bool locked);
  // False when nothing was sent (no names, or no code and none set now).
  bool sendHttpForLockMail(QString account, QString names);
  void sendHttpForUnLockMail(QString account, QString names);
  void sendHttpForUnLockMailInEncryptbox(QString account, QString names);
  void lockMails(QStringList mailIds);
  void unlockMails(QStringList mailIds);
  void updateLockStateInStore(QString account, QStringList mailIds, bool previous);
  // Rows are found by mail id, never kept across a dialog.
  void updateLockStateInList(QString account, QStringList mailIds, bool previous);
  void getSecurityListFromServer(QString account);

  // Tests: the form's account-server requests go through this manager.
  class QNetworkAccessManager* lockRequestManager();

 signals:
  void signalChangeMailReadStateToChat(QString mailIds, bool previous);
  void signalChangeMailReadStateToView(QString mailIds, bool previous);
  void signalChangeMailStarStateToChat(QString mailIds, bool previous);
  void signalChangeMailStarStateToView(QString mailIds, bool previous);
  void signalChangeMailLockStateToChat(QString mailIds, bool previous);
  void signalChangeMailLockStateToView(QString mailIds, bool previous);
  // A draft's upload gave it the server's id: the compose window that holds
  // localMailId takes serverMailId, so its next save replaces that copy.
  void signalDraftMailIdChanged(QString account, QString localMailId, QString serverMailId);
  // A lock or unlock request's reply was judged (after its log line).
  void signalLockRequestDone(QString kind, bool ok);

 public slots:
  void slotActionChangeReadState(bool previous);
  void slotActionChangeStarState(bool previous);
  void slotChangeMailReadStateFromCompact(QString account, QStringList mailIds, bool previous);
  void slotChangeMailStarStateFromCompact(QString account, QStringList mailIds, bool previous);
  void slotChangeMailReadStateFromView(QString account, QStringList mailIds, bool previous);
  void slotChangeMailStarStateFromView(QString account, QStringList mailIds, bool previous);

  void slotActionCopyToInBox();
  void slotActionCopyToDraftBox();
  void slotActionCopyToSentBox();
  void slotActionCopyToDeletedBox();
  void slotActionMoveToInBox();
  void slotActionMoveToDraftBox();
  void slotActionMoveToSentBox();
  void slotActionMoveToDeletedBox();
  void slotActionMoveToJunkBox();
  void slotMoveCopyFromChatForm(QString account, QString mailId, QString toBox, bool move);
  void slotDeleteFromChatForm(QString account, QSqlRecord record, int unused);
  void slotActionDeleteAllMailInGroup(QModelIndex groupRow);
  void slotThreadGmailPublicProcessOver(QString name, QByteArray result);
  void slotThreadUpdateLocalMailLabelID(QString account, QStringList mailIds);

  void slotQuickSendMailOver(QString account, QStringList receivers, bool ok);
  void slotThreadSendDraftProcessOver(QString mailId, bool ok);

  void slotActionChangeLockState(bool previous);
  void slotActionEncryptAll(QModelIndex groupRow);
  void slotActionDecryptAll(QModelIndex groupRow);
  void slotChangeMailLockStateFromView(QString account, QStringList mailIds, bool previous);
  void slotChangeSecurityTimes(QString account);
  void slotEnterSystemSettingSecurityForget(QString account);
  void slotShowSecurityCodeForgetForm(QString account);
  void slotGetSecurityListOver(QString account, QStringList lockedNames);

  // New archive folder, then the selected mails into it once it exists.
  void slotActionAddNewFolderWithMove();

 private slots:
  void slotMailJobOver(QString name, QString result);

 private:
  void connectMailActionSignals();
  // Source indexes (column 0) of the listed rows of these mails.
  QList<QModelIndex> sourceRowsOfMails(const QStringList& mailIds) const;
  void setFlagOfMailRows(const QStringList& mailIds, int column, bool value);
  void removeMailRowsFromList(const QStringList& mailIds);
  QTreeWidgetItem* sendingItemOf(QTreeWidgetItem* accountItem) const;
  void removeSendingItem(QTreeWidgetItem* accountItem);
  void sendLockRequest(const QString& account, const QString& names, int kind);
  void removeEarlierDraft(QString account, QString earlierMailId);
  // Loads the list again when it shows this box of this account.
  void reloadIfShown(const QString& account, const QString& box);
  // Runs once the named server job ended, with whether it succeeded.
  void afterMailJob(const QString& jobName, std::function<void(bool)> then);
  // startPublicJob for the action jobs, safe against a job that is
  // released before its queued "finished" arrives.
  void startMailJob(class ThreadPublic* job, const QString& name);
  void startImapMailJob(QString account, int mode, QString folder, QStringList ids,
                        std::function<void(class ThreadPublic*)> configure, bool suppressDuplicate);
  void keepMailsAndDeleteFolder(QString folder);
  void removeArchiveFolder(QString account, QString folder);
  // Names of the jobs startThreadForImapMoveCopyAction starts for these.
  QStringList imapMoveJobNames(QString account, QStringList mailIds, QString toBox, bool move) const;
  // Names of the jobs a flag change of startThreadForImapStoreFlags starts.
  QStringList imapJobNames(QString account, int mode, QStringList mailIds) const;

  QMap<QString, QList<std::function<void(bool)>>> afterMailJobs;
  // Draft uploads: the account of each running upload, the earlier copy a
  // new upload replaces once it succeeded, and the server ids learnt.
  QMap<QString, QString> draftAccounts;
  QMap<QString, QString> draftReplaces;
  QMap<QString, QString> draftServerIds;
  // Earlier copies whose own upload still runs: removed when it ends.
  QMap<QString, QString> draftRemovalsWaiting;
  class QNetworkAccessManager* lockRequests = nullptr;
 private:
  // The mails of a date group that carry an encrypted body and are (or are
  // not) locked.
  QStringList lockableMailsOfGroup(const QModelIndex& groupRow, bool locked);
  void removeUnlockedRowsFromLockBox(const QStringList& mailIds);

  // Opening windows (MailInfoForm_open.cpp)
 public:
  // A new compose window (each call opens one) whose send and draft results
  // come back to this page.
  void openWriteMailWindow(const class QSqlRecord& mail, int mode, QString box, QString account);
  // The mail the last click or double click opened; empty until then and
  // after the list is loaded again.
  QString openedMailId() const { return lastOpenedMailId; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Up, Down, Page Up/Down, Home and End in the list open the row they
  // reach, as a click does.
  void connectListKeys();
  void openRowReachedByKeys(const QPersistentModelIndex& row);
  bool keysMoveCurrent = false;
  // The pane shows the mail; Reply, Reply All and Forward use its record.
  void loadClickedMail(const QString& mailId);
  // Toolbar replies and forward of the opened mail (mode 1, 2, 3).
  void answerOpenedMail(int mode);
  void showTip(const QString& text);

  QString lastOpenedMailId;
  QSqlRecord currentMailRecord;

  // Menus and export
  // MailInfoForm_menus.cpp: the drop-down menu with its layout and language
  //   submenus, the extra menu, the mail-row and date-group menus with the
  //   copy-to, move-to and archive submenus, the language switch, help,
  //   about and the settings entries. The build* functions make a menu
  //   without running it; the slots build, run (MenuRunner) and delete.
  // MailInfoForm_export.cpp: selected mails as .eml files, the packed log.
  // MailInfoForm_view.cpp: next and previous mail, the on-demand IMAP body
  //   of the page's own pane and the download result.
 public:
  class QMenu* buildDropDownMenu();
  class QMenu* buildExtraMenu();
  // Also what the opening of the menu does: currentMailRecord becomes the
  // right-clicked mail's, and the lock, read and star states are taken.
  class QMenu* buildMailRowMenu(const QModelIndex& index);
  class QMenu* buildDateGroupMenu(const QModelIndex& index);
  // The folder tree's menus (MailInfoForm_folders.cpp): an account item's,
  // the archive node's, an archive folder's; nullptr for the other boxes.
  class QMenu* buildFolderTreeMenu(QTreeWidgetItem* item);
  class QMenu* buildArchiveFolderMenu();
  void addPageLayoutSubMenu(class QAction* entry);
  void addLanguageSubMenu(class QAction* entry);
  void addCopyToSubMenu(class QAction* entry);
  void addMoveToSubMenu(class QAction* entry);
  // move false: the folder entries copy the selected mails.
  void buildArchiveFolderSubMenu(class QAction* entry, bool withNewFolder, bool move);
  // "EN", "CH" or "TC": recorded for the next start (LanguageMenu).
  void changeLanguage(QString code);

  bool exportOneMailEml(QString mailId, QString targetPath);
  // The packed copy: qCompress (level 3) of the file's Base64 text.
  static bool copyFile2PathAndBase64(QString sourcePath, QString targetPath, bool overwrite);
  // A subject as one safe file name with ".eml": no forbidden or control
  // characters, no leading dot, at most 255 bytes, a fallback when empty.
  static QString exportFileNameOf(const QString& subject);
  // fileName in folder, or "name (2).ext" and on, past existing files and
  // the names already given (taken).
  static QString uniqueExportPath(const QString& folder, const QString& fileName, QSet<QString>* taken);
  // The newest log files first, at most 22.
  static QStringList offeredLogFiles(const QString& logFolder);
  // The last export failure shown (empty when the last export went well).
  QString lastExportFailure() const { return exportFailure; }

  QSqlRecord openedMailRecord() const { return currentMailRecord; }
  bool readStateOfMenu() const { return readMenuState; }
  bool starStateOfMenu() const { return starMenuState; }

 public slots:
  void slotActionLanguageSubMenuEN();
  void slotActionLanguageSubMenuCH();
  void slotActionLanguageSubMenuTC();
  void slotMenuExternActionAccount();
  void slotMenuExternActionSet();
  void slotMenuExternActionHelp();
  void slotMenuExternActionAbout();
  void slotMenuExternActionExportLog();
  void slotActionExportMail();
  void slotTreeViewMailListItemChangedFromView(bool next, QSqlRecord record);
  void slotGetImapBodyText(QString account, QString mailId);
  void slotGetImapBodyTextOver(QString account, QString mailId, QString result);
  void slotProcessDownloadAttachmentOver(QString account, QString mailId, QByteArray result);

 private:
  // The row's attachment mark as the store holds it after a body arrived.
  void refreshAttachMark(const QString& account, const QString& mailId);
  void runMenu(class QMenu* menu);
  // The view index of a listed mail at a column; invalid when not listed.
  QModelIndex viewIndexOfMail(const QString& mailId, int column) const;
  // A click made by the program: always on the subject, never a flag.
  void clickMailRow(const QModelIndex& index);
  void exportMailsTo(const QList<QPair<QString, QString>>& mails, const QString& folder);
  void showExportFailure();
  // Asks the gate for each mail; false when one is refused.
  bool mayOpenMails(const QStringList& mailIds);

  bool readMenuState = false;
  bool starMenuState = false;
  QString exportFailure;
  // Viewer
  // MailInfoForm_viewer.cpp: the double click, single-mail windows and
  // their panes' wiring, deleting a window's own mails, the message bodies
  // a window's pane asks for.
 public:
  // A new window for these mails (each call opens one).
  void openViewMailWindow(QString account, QStringList mailIds, QString box);
  // Deletes these mails of this account, each by the box it is stored in,
  // whatever the list shows or selects; false when not all of them went.
  bool deleteMailsOfAccount(QString account, QStringList mailIds, QString box);

 public slots:
  void slotShowWriteMailForm(QSqlRecord mail, int mode, QString box, QString account);
  // A reply or forward chosen in a pane (the page's or a window's).
  void slotActionFromChatForm(QString account, QSqlRecord mail, int mode);
  void slotDeleteMailsFromViewer(QString account, QStringList mailIds, QString box);
  void slotGetImapBodyTextForViewer(QString account, QString mailId);
  void slotViewerBodyOver(QString account, QString mailId, QString result);
  void slotViewerPartOver(QString account, QString mailId, QByteArray result);

 private:
  // Windows waiting for a mail's body, by mail id.
  QMap<QString, QList<QPointer<QObject>>> viewersWaitingForBody;
};
