/*
 * Builds the main window around a stack of three pages and routes what the pages, the tray and the
 * dialogs report. The constructor creates the pages and the tray, then wires them, then fills the
 * stack, because the later steps use the earlier objects. Calls to the contacts and calendar pages
 * go by slot name, as both are held as plain QWidget and may be absent. Account changes run
 * through signalUpdateUserAccountList, which passes them on to the pages and an open settings
 * dialog. Whether a button hides the window or does what it says depends on a setting and on there
 * being a tray.
 */
#include "mail/mainwindow/MailClient.h"
#include "ui_MailClient.h"

#include "mail/mailpage/MailInfoForm.h"
#include "mail/mainwindow/SystemTray.h"
#include "public/mail_message.h"
#include "platform/crashHandler.h"
#include "platform/trayAvailability.h"
#include "public/constants.h"
#include "public/dialogRunner.h"
#include "public/getUserAccountInfo.h"
#include "public/windowFactory.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QtDebug>

namespace {

// initUi reads the geometry under this pair of names and saveWindowSettings writes it there; if
// either name changes, the stored geometry is no longer found.
const char* const settingsOrganisation = "Morvane";
const char* const settingsApplication = "Tavix";

// A key of "config.ini"; absent reads as false.
bool configFlag(const QString& key)
{
    // Read again on each call, so a changed setting counts from the next click without a restart.
    return QSettings(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat).value(key, false).toBool();
}

// A page that is not built yet: an empty page in the window's background.
QWidget* emptyPage(const QString& name, QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setObjectName(name);
    // Without tracking, Qt sends a widget move events only while a mouse button is held.
    page->setMouseTracking(true);
    return page;
}

// Calls a slot by name on a page whose class is not known here. The direct connection runs it
// before this returns. A null page gives false silently; a name or argument type that matches no
// slot gives false and a log line, so a renamed slot shows up only at run time.
bool invokeOnPage(QObject* page, const char* method, QGenericArgument arg = QGenericArgument())
{
    if (!page)
        return false;
    const bool ok = QMetaObject::invokeMethod(page, method, Qt::DirectConnection, arg);
    if (!ok)
        qDebug() << "page" << page->metaObject()->className() << "has no slot" << method;
    return ok;
}

} // namespace

MailClient::MailClient(bool cameFromLogin, QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::MailClient)
{
    // Before any page: the mail page starts receive runs while it is built,
    // and receivers pass mails through queued signals.
    registerMailMessageMetaType();
    ui->setupUi(this);

    mailInfoForm = new MailInfoForm(cameFromLogin, this);
    contactInfoForm = WindowFactory::instance().createContactsPage(this);
    calendarForm = WindowFactory::instance().createCalendarPage(this);
    if (!contactInfoForm)
        emptyContactsPage = emptyPage(QStringLiteral("widgetContactsPageEmpty"), this);
    if (!calendarForm)
        emptyCalendarPage = emptyPage(QStringLiteral("widgetCalendarPageEmpty"), this);
    systemTray = new SystemTray(this);

    stackedWidgetMainWindow = ui->stackedWidgetMainWindow;
    connectPageSignals();
    initUi();

    QBreakpadHandler::instance()->setDumpPath(dumpFolderOfToday(appDataPath));

    // Every way out (close, tray quit, session end, SIGTERM) ends in the
    // application's quit; the settings are saved there, once.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MailClient::saveWindowSettings);
    // A session end may stop the process before aboutToQuit arrives, so the settings are also
    // written when the session manager asks. If both signals come, the second write simply
    // replaces the first.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &MailClient::saveWindowSettings);
}

// The pages are deleted by hand so that they go while the window and its stack still exist, the
// mail page first; deleting an absent page is a no-op. The tray object has no parent and would
// otherwise leak. Deleting ui frees only the struct of pointers: the widgets it names, and the
// empty pages, go with the window as its children.
MailClient::~MailClient()
{
    delete mailInfoForm;
    delete contactInfoForm;
    delete calendarForm;
    delete systemTray;
    delete ui;
}

QWidget* MailClient::contactsPage() const
{
    return contactInfoForm ? contactInfoForm : emptyContactsPage;
}

QWidget* MailClient::calendarPage() const
{
    return calendarForm ? calendarForm : emptyCalendarPage;
}

// These connections are matched as text at run time: a signature that differs from the one
// declared on the other side costs only a warning from Qt, and the signal then leads nowhere.
// Rename a signal or slot on a page and its line here has to follow.
void MailClient::connectPageSignals()
{
    connect(systemTray, SIGNAL(signalToNotifyMainWindow(int)), this, SLOT(slotProcessSystemTrayIconClicked(int)));
    connect(mailInfoForm, SIGNAL(signalReceiveFailureChanged(QString,QString)), systemTray,
            SLOT(slotReceiveFailureChanged(QString,QString)));

    connect(mailInfoForm, SIGNAL(signalMainWindowButtonClicked(int)), this, SLOT(slotPushButtonMainWindowClicked(int)));
    connect(mailInfoForm, SIGNAL(signalWidgetMainMenuClicked(int)), this, SLOT(slotWidgetMainMenuClicked(int)));
    connect(mailInfoForm, SIGNAL(signalShowLoginForm()), this, SLOT(slotShowLoginForm()));
    connect(mailInfoForm, SIGNAL(signalShowSystemSettingForm(int,int,int)),
            this, SLOT(slotShowSystemSettingForm(int,int,int)));
    connect(this, SIGNAL(signalNotifyMaximized(bool)), mailInfoForm, SLOT(slotMailInfoFormMaximized(bool)));
    connect(this, SIGNAL(signalUpdateUserAccountList(QString,bool)),
            mailInfoForm, SLOT(slotUpdateTreeWidgetMailFormBoxNoSignal(QString,bool)));
    connect(this, SIGNAL(signalAutoReceiveMail(QString,bool)), mailInfoForm, SLOT(slotUpdateThreadAutoStatus(QString,bool)));

    // The other pages are wired when they exist.
    if (contactInfoForm) {
        connect(contactInfoForm, SIGNAL(signalMainWindowButtonClicked(int)), this, SLOT(slotPushButtonMainWindowClicked(int)));
        connect(contactInfoForm, SIGNAL(signalWidgetMainMenuClicked(int)), this, SLOT(slotWidgetMainMenuClicked(int)));
        connect(contactInfoForm, SIGNAL(signalGetAllMailByFillter(QString,QString)),
                this, SLOT(slotGetAllMailInfoByFillter(QString,QString)));
        connect(contactInfoForm, SIGNAL(signalShowSystemSettingForm(int,int,int)),
                this, SLOT(slotShowSystemSettingForm(int,int,int)));
        // The contacts page sends nothing itself: its finished mails and drafts are handed to the
        // mail page's slots.
        connect(contactInfoForm, SIGNAL(signalSendMailOverFromContact(QString,bool,QStringList)),
                mailInfoForm, SLOT(slotSendMailOverProcess(QString,bool,QStringList)));
        connect(contactInfoForm, SIGNAL(signalSendDraftFromContact(QString,QString,QString)),
                mailInfoForm, SLOT(slotSendDraftProcess(QString,QString,QString)));
        connect(this, SIGNAL(signalNotifyMaximized(bool)), contactInfoForm, SLOT(slotContactInfoFormMaximized(bool)));
        connect(this, SIGNAL(signalUpdateUserAccountList(QString,bool)),
                contactInfoForm, SLOT(slotUpdateTreeWidgetContactFormMailAccountNoSignal(QString,bool)));
        // Compose windows opened from the contacts page learn their drafts'
        // server ids as the mail page's own do.
        connect(mailInfoForm, SIGNAL(signalDraftMailIdChanged(QString,QString,QString)),
                contactInfoForm, SIGNAL(signalDraftMailIdChanged(QString,QString,QString)));
    }
    if (calendarForm) {
        connect(calendarForm, SIGNAL(signalMainWindowButtonClicked(int)), this, SLOT(slotPushButtonMainWindowClicked(int)));
        connect(calendarForm, SIGNAL(signalWidgetMainMenuClicked(int)), this, SLOT(slotWidgetMainMenuClicked(int)));
        connect(calendarForm, SIGNAL(signalShowSystemSettingForm(int,int,int)),
                this, SLOT(slotShowSystemSettingForm(int,int,int)));
        connect(calendarForm, SIGNAL(signalOpenAppointment()), this, SLOT(slotOpenAppointment()));
        connect(this, SIGNAL(signalNotifyMaximized(bool)), calendarForm, SLOT(slotCalendarInfoFormMaximized(bool)));
        connect(this, SIGNAL(signalUpdateUserAccountList(QString,bool)),
                calendarForm, SLOT(slotUpdateCalendarFormMailAccount(QString,bool)));
    }
}

void MailClient::initUi()
{
    setWindowTitle(tr("mailClient_title", "mailClientTitle"));
    setWindowIcon(QIcon(QStringLiteral(":/Skin/desktop.ico")));
    // Changing the flags of a visible window hides it, so this is done before the window is first
    // shown.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);

    // The starting size is three quarters of the screen each way, 1440 by 810 on a 1920 by 1080
    // screen. It is set before the stored geometry is tried, so it stands when none is stored or
    // the stored one is refused.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        resize(int(g.width() * 0.75), int(g.height() * 0.75));
    }
    QSettings registry{QString::fromLatin1(settingsOrganisation), QString::fromLatin1(settingsApplication)};
    const QByteArray geometry = registry.value(QStringLiteral("mainWindow/geometry")).toByteArray();
    if (!geometry.isEmpty() && !restoreGeometry(geometry))
        qDebug() << "stored main-window geometry ignored";

    // setCurrentWidget works only with widgets already in the stack. Pages are later chosen by
    // pointer, so nothing here depends on their index.
    stackedWidgetMainWindow->addWidget(mailInfoForm);
    stackedWidgetMainWindow->addWidget(contactsPage());
    stackedWidgetMainWindow->addWidget(calendarPage());
    stackedWidgetMainWindow->setCurrentWidget(mailInfoForm);
    // eventFilter waits for the stack's Enter event to end a border cursor; without this line it
    // would not see it.
    stackedWidgetMainWindow->installEventFilter(this);
}

void MailClient::saveWindowSettings()
{
    QSettings registry{QString::fromLatin1(settingsOrganisation), QString::fromLatin1(settingsApplication)};
    registry.setValue(QStringLiteral("mainWindow/geometry"), saveGeometry());
    registry.sync();
    // An empty value means no language was chosen in this run; the stored one is then left alone.
    if (!languageToSave.isEmpty())
        getUserAccountInfo::saveUserLanguage(languageToSave);
}

// False only when the key is off or absent and a tray is available. closeOrHideBySetting and
// closeEvent both ask here, so the window button and a close from the system act alike.
bool MailClient::closeQuits() const
{
    // Without a tray a hidden window could not be reached again, and the
    // single-instance guard would refuse a new start.
    return configFlag(QStringLiteral("GenaralSettings/Close"))
           || !platform::TrayAvailability::isAvailable();
}

// True keeps the window reachable as a minimised one; false lets the minimise button hide it to
// the tray.
bool MailClient::minimiseOnlyMinimises() const
{
    return configFlag(QStringLiteral("GenaralSettings/Minimize"))
           || !platform::TrayAvailability::isAvailable();
}

// The pages report their window buttons by number: 0 minimise, 1 maximise or restore, 2 close.
// Other numbers are ignored.
void MailClient::slotPushButtonMainWindowClicked(int button)
{
    switch (button) {
    case 0:
        if (minimiseOnlyMinimises())
            showMinimized();
        else
            hide();
        break;
    case 1:
        // The signal's argument is true after a restore and false after maximising, the reverse of
        // what the signal's name suggests.
        if (isMaximized()) {
            showNormal();
            emit signalNotifyMaximized(true);
        } else {
            showMaximized();
            emit signalNotifyMaximized(false);
        }
        break;
    case 2:
        closeOrHideBySetting();
        break;
    default:
        break;
    }
}

void MailClient::slotWidgetMainMenuClicked(int page)
{
    // A page that is not in this build stays an empty page in the stack,
    // but is not shown: it has no page buttons to come back with.
    switch (page) {
    case 1:
        if (!contactInfoForm)
            break;
        stackedWidgetMainWindow->setCurrentWidget(contactInfoForm);
        invokeOnPage(contactInfoForm, "slotTreeWidgetItemClicked");
        break;
    case 2:
        if (!calendarForm)
            break;
        stackedWidgetMainWindow->setCurrentWidget(calendarForm);
        invokeOnPage(calendarForm, "selectCalendarItem", Q_ARG(int, -1));
        invokeOnPage(calendarForm, "getAllAppointmentFromServer");
        break;
    // Every number but 1 and 2 leads to the mail page, which always exists.
    default:
        stackedWidgetMainWindow->setCurrentWidget(mailInfoForm);
        break;
    }
}

void MailClient::slotShowLoginForm()
{
    // exec runs an event loop of its own in which the wizard may be destroyed. The QPointer is
    // then null, and the delete below does nothing instead of freeing it twice.
    QPointer<QDialog> wizard = WindowFactory::instance().createLoginWizard(nullptr);
    if (!wizard)
        return;
    const int result = DialogRunner::exec(wizard);
    delete wizard.data();
    if (result != QDialog::Accepted)
        return;
    // The wizard appends the account it adds, so the last name in the list is the new one to
    // announce.
    QStringList names;
    getUserAccountInfo().getUserNameList(names);
    if (!names.isEmpty())
        emit signalUpdateUserAccountList(names.last(), true);
}

void MailClient::slotShowSystemSettingForm(int page, int account, int subPage)
{
    QDialog* dialog = WindowFactory::instance().createSystemSetting(page, account, subPage, nullptr);
    if (!dialog)
        return;
    // The dialog is not modal and nobody keeps a pointer to it, so it frees itself when closed;
    // its connections end with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, SIGNAL(signalShowLoginForm()), this, SLOT(slotShowLoginForm()));
    // The dialog's own change comes back to it, through this signal and the connection to
    // slotUpdateUserAccountList below. That slot must therefore not raise
    // signalUserAccountNumChanged for the same change, or the calls would go round without end.
    connect(dialog, SIGNAL(signalUserAccountNumChanged(QString,bool)), this, SIGNAL(signalUpdateUserAccountList(QString,bool)));
    connect(dialog, SIGNAL(signalAutoReceiveMail(QString,bool)), this, SIGNAL(signalAutoReceiveMail(QString,bool)));
    connect(this, SIGNAL(signalUpdateUserAccountList(QString,bool)), dialog, SLOT(slotUpdateUserAccountList(QString,bool)));
    dialog->show();
}

// The numbers are those SystemTray emits: 0 show, 1 hide, 2 quit. The quit leads to aboutToQuit,
// where the settings are saved.
void MailClient::slotProcessSystemTrayIconClicked(int action)
{
    switch (action) {
    case 0:
        show();
        break;
    case 1:
        hide();
        break;
    case 2:
        QCoreApplication::quit();
        break;
    default:
        break;
    }
}

void MailClient::slotGetAllMailInfoByFillter(QString account, QString text)
{
    mailInfoForm->selectAccountBoxWithSearch(account, text);
    // The request comes from the contacts page, so the mail page has to be brought to the front to
    // show the result.
    stackedWidgetMainWindow->setCurrentWidget(mailInfoForm);
}

void MailClient::slotOpenAppointment()
{
    // The signal comes from the calendar page itself, but the slot is public and may be called
    // when there is no such page.
    if (!calendarForm)
        return;
    stackedWidgetMainWindow->setCurrentWidget(calendarForm);
    invokeOnPage(calendarForm, "slotPushButtonTodayClicked");
}

// Returns true when the window was told to close and false when it was only hidden. close() leads
// to closeEvent, which asks closeQuits again and starts the quit.
bool MailClient::closeOrHideBySetting()
{
    if (closeQuits()) {
        close();
        return true;
    }
    hide();
    return false;
}

void MailClient::closeEvent(QCloseEvent* event)
{
    // "tmp" is not emptied here: a send or draft upload may still read its
    // files. main empties it after every worker has ended.
    if (closeQuits()) {
        event->accept();
        // Other top-level windows, such as compose windows, get their own close event before the
        // quit.
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    } else {
        // Ignoring the event stops Qt from closing the window; it is only taken off the screen,
        // and the pages go on working.
        event->ignore();
        hide();
    }
}

#include "moc_MailClient.cpp"
