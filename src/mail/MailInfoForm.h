#pragma once

// The mail page of the main window: folder tree, mail list, preview and the
// toolbar above them.
//
// The implementation is split by concern:
//   MailInfoForm.cpp          construction, widget look-up, fixed wiring,
//                             window and page buttons
//   MailInfoForm_layout.cpp   width-driven toolbar, preview layouts, the
//                             blank / conversation page switch
//   MailInfoForm_pending.cpp  slots whose behaviour comes with later work
//                             (tree, list, receive, actions, menus); each
//                             logs once and changes nothing
//   MailInfoForm_popup.cpp    the new-mail announcement

#include <QModelIndex>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class MsgBox;
class QFrame;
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

  // Toolbar, tree, list and search actions (later work).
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

  // Later work, reached from the wiring above.
  void popupRootContextMenuForMailList(QModelIndex index);
  void popupChildContextMenuForMailList(QModelIndex index);
  void setMailGroupIcon(QModelIndex index, const QString& image);
  void fitFolderTree();

  void notAvailableYet(const char* what);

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

  QSet<QByteArray> loggedPending;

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
};
