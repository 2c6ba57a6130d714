#pragma once
// The contacts page of the main window: the signed-in accounts on the left,
// the chosen account's contacts grouped under letters in the middle, and on
// the right the blank page, a contact's details or its edit page. Changes
// are made locally first and shown at once; the contact worker tells the
// account server in the background.
//
// One class, its implementation by concern:
//   ContactInfoForm.cpp        construction, the window buttons and page
//                              buttons, the narrow layout, the teardown
//   ContactInfoForm_list.cpp   the list: loading, letter groups, search,
//                              the index, clicks and keys, the detail
//                              page, removing a row
//   ContactInfoForm_jobs.cpp   the contact jobs (fetch, change, delete),
//                              the edit page, the delete actions, adding
//   ContactInfoForm_page.cpp   the account tree, writing mail, related
//                              mails, the settings, help, about and
//                              language entries, the field menus
//   ContactInfoForm_menus.cpp  the pop-up menus, built apart from running
//   ContactInfoForm_factory.cpp  the window factory's entry

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "thread/ThreadContact.h"

class ContactSortFilterProxyModel;
class MsgBox;
class QAction;
class QMenu;
class QStandardItem;
class QStandardItemModel;
class QThread;
class QTreeWidgetItem;

namespace Ui {
class ContactInfoForm;
}

class ContactInfoForm : public QWidget
{
    Q_OBJECT

public:
    explicit ContactInfoForm(QWidget* parent = nullptr);
    ~ContactInfoForm() override;

    // Qt::UserRole + 1 of a contact row: its data id.
    static constexpr int dataIdRole = Qt::UserRole + 1;
    // At this page width and below, Delete moves into the extra menu.
    static constexpr int narrowWidth = 950;
    // How long the teardown waits for all running jobs together: the mail
    // page's bound (MailInfoForm::teardownBoundMs), so closing the program
    // waits no longer for one page than for the other.
    static constexpr int teardownBoundMs = 5000;
    // Tests: a shorter bound; 0 restores teardownBoundMs.
    static void setTeardownBoundForTests(int ms);

    // Tests and the screenshots.
    QString account() const { return currentAccount; }
    QStandardItemModel* listModel() const { return contactModel; }
    ContactSortFilterProxyModel* listProxy() const { return contactProxy; }
    QStringList runningJobKeys() const;
    // Changes that wait for a change of the same contact to end.
    int waitingChangeCount() const { return waitingChanges.size(); }

    // ---- the list (ContactInfoForm_list.cpp)
    // Fills the emptied model from the store of currentAccount.
    void loadContactsFromLocalDB();
    void addLetterRow(QString letter);
    void addContactRow(QString name, QString mail, QString dataId);
    // Removes the contact row of the data id, and its letter row when it
    // was the group's last contact.
    void removeContactRow(QString dataId);
    // Fills the detail page from the list view's current row.
    void showContactDetail();

    // ---- the jobs (ContactInfoForm_jobs.cpp)
    void getContactsFromServer(QString account, ThreadContactAction action);
    void updateContactOnServer(QString dataId, QString name, QString mail);
    void deleteContactOnServer(QString account, QStringList dataIds);
    // Writes the edit page's values into the store.
    void updateContactInLocalDB();
    void deleteContactsFromLocalDB(QStringList dataIds);

    // ---- the page (ContactInfoForm_page.cpp)
    void createAccountTree();
    void openWriteMail(QString receivers);
    void changeLanguage(QString code);

    // ---- the menus (ContactInfoForm_menus.cpp); each returns a new menu
    // without parent that the caller runs (MenuRunner) and deletes
    QMenu* initExtraMenu();
    QMenu* initLanguageMenu();
    QMenu* buildContactListMenu();
    QMenu* buildAccountMenu();
    QMenu* buildNarrowMenu();
    QMenu* buildNameIndexMenu();

signals:
    void signalGetAllMailByFillter(QString account, QString text);
    void signalWidgetMainMenuClicked(int page);
    void signalMainWindowButtonClicked(int button);
    void signalSendMailOverFromContact(QString account, bool ok, QStringList recipients);
    void signalSendDraftFromContact(QString account, QString draftId, QString oldMailId);
    void signalShowSystemSettingForm(int page, int account, int subPage);
    // Relayed from the mail page to the compose windows opened here: the
    // server's id of an uploaded draft.
    void signalDraftMailIdChanged(QString account, QString localMailId, QString serverMailId);

public slots:
    // list
    void slotLineEditSearchContactTextChanged(QString text);
    void slotListViewContactFormContactListItemClicked(QModelIndex index);
    void slotListViewContactListCustomContextMenuRequested(QPoint pos);
    void slotPushButtonNameIndexClicked();
    void slotNameIndexAction();

    // jobs, edit page, delete, add
    void slotPushButtonPageDetailedInfoEditClicked();
    void slotPushButtonPageEditSaveClicked();
    void slotPushButtonPageEditCancelClicked();
    void slotPushButtonPageEditDeleteClicked();
    void slotToolButtonContactFormMenuDeleteClicked();
    void slotToolButtonContactFormMenuAddNewContactClicked();
    void slotTreeWidgetItemClicked();
    void slotGetContactsFromServerd(QString account);
    void slotThreadContactProcessOver(QString jobKey, QString result, bool refresh);

    // page
    void slotPushButtonMainWindowMinimizeClicked();
    void slotPushButtonMainWindowMaximizeClicked();
    void slotPushButtonMainWindowCloseClicked();
    void slotPushButtonMainWindowMailClicked();
    void slotPushButtonMainWindowCalendarClicked();
    void slotTreeWidgetContactFormMailAccountItemClicked(QTreeWidgetItem* item, int column);
    void slotTreeWidgetAccountCustomContextMenuRequested(QPoint pos);
    void slotTreeWidgetAccountWrite();
    void slotUpdateTreeWidgetContactFormMailAccountNoSignal(QString account, bool added);
    void slotToolButtonContactFormMenuWriteMailClicked();
    void slotPushButtonPageDetailedAllMailClicked();
    void slotPushButtonContactWindowMenuExtra();
    void slotPushButtonMenuDropDownClicked();
    void slotActionLanguageSubMenuEN();
    void slotActionLanguageSubMenuCH();
    void slotActionLanguageSubMenuTC();
    void slotMenuExternActionAccount();
    void slotMenuExternActionSet();
    void slotMenuExternActionHelp();
    void slotMenuExternActionAbout();
    void slotContactInfoFormMaximized(bool normal);
    void slotLineEditCustomContextMenuRequested(QPoint pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    // A worker's end: its key is its object name.
    void slotContactJobOver(QString name, QString result);

private:
    struct ContactJob
    {
        QPointer<QThread> worker;
        QString account;
        ThreadContactAction action = ContactActionFetch;
        QString dataId;   // change: the contact it changes
    };
    struct WaitingChange
    {
        QString account;
        QString dataId;
        QString name;
        QString mail;
    };

    void connectSignals();
    void setUpList();
    void teardown();

    // list
    QStandardItem* makeLetterItem(const QString& letter) const;
    QStandardItem* makeContactItem(const QString& name, const QString& mail, const QString& dataId) const;
    // Empties the model and loads currentAccount again.
    void reloadList();
    void removeContactRows(const QStringList& dataIds);
    QModelIndex sourceIndexOfDataId(const QString& dataId) const;
    QModelIndex viewIndexOfDataId(const QString& dataId) const;
    QString currentDataId() const;
    // Name and address of a row text ("nickname\naddress"), trimmed.
    static void splitRowText(const QString& text, QString* name, QString* address);
    void fillDetailPage(const QString& rowText);
    // The portrait of a name: the style sheet and initials of the detail page.
    void applyInitialsPortrait(class QPushButton* button, const QString& name) const;

    // jobs
    // Starts a job unless its key runs; false when refused.
    bool startJob(const QString& key, const QString& account, ThreadContactAction action,
                  const std::function<void(QThread*)>& configure, const QString& dataId = QString());
    void startChange(const WaitingChange& change);
    void sendWaitingChanges();
    void restoreAfterFetch();
    void showJobFailure(ThreadContactAction action);
    bool confirmDelete();
    // After the confirmation: the rows, the store rows and the server's
    // contacts of these ids.
    void finishDelete(const QString& account, const QStringList& dataIds);
    void showTip(const QString& title, const QString& text);

    // page
    QString receiversOfSelection() const;
    int currentAccountIndex() const;
    QAction* runMenu(QMenu* menu, const QPoint& pos);

    Ui::ContactInfoForm* ui;
    QStandardItemModel* contactModel = nullptr;
    ContactSortFilterProxyModel* contactProxy = nullptr;
    QString currentAccount;
    QHash<QString, ContactJob> runningJobs;
    QList<WaitingChange> waitingChanges;
    // The contact the edit page was opened for.
    QString editingDataId;
    QPointer<MsgBox> messageBox;
    QPointer<MsgBox> jobFailureBox;
};
