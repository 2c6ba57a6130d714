#pragma once
// The screenshot program's scenes: one function per window family, each in
// its own scene_<family>.cpp, called by main in a fixed order for each
// language. Each scene writes its pictures with save(), named
// <language>_<name>.png, and counts what went wrong in `failed`.
//
// Shared here: the output state, the helpers that let the windows settle,
// and the fixture accounts and offline factory of the main window.

#include "public/windowFactory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLatin1String>
#include <QList>
#include <QSemaphore>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdio>

namespace shots {

extern QString outDir;
extern QString language;   // "lang_CH", "lang_TC" or "lang_EN"
extern int written;
extern int failed;

void settle();
// Writes the widget's picture as <language>_<name>.png in outDir.
void save(QWidget* w, const QString& name);
void settleAnimations();

// Lets queued signals arrive until the condition holds or the time is up.
template <class Condition>
bool waitFor(Condition done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

template <class T>
T* part(QWidget* dialog, const char* name)
{
    T* w = dialog->findChild<T*>(QLatin1String(name));
    if (!w) {
        std::fprintf(stderr, "no widget %s\n", name);
        ++failed;
    }
    return w;
}

// ---- the main window with accounts, and a receive run in progress

// What the stand-in receivers do: a start-up run that finds nothing new,
// and, when asked, a run that stops half-way until it is released, so that
// its progress window can be taken.
struct ReceiveScript
{
    std::atomic<bool> holdNextRun{false};
    std::atomic<bool> holding{false};
    QSemaphore release;
    int total = 7;
    int done = 3;
};

class OfflineFactory : public WindowFactory
{
public:
    ReceiveScript script;
    ThreadPOP* createThreadPOP(QObject* parent) override;
    ThreadIMAP* createThreadIMAP(QObject* parent) override;
    ThreadPublic* createThreadPublic(const QString& account, int mode, const QString&, const QString&,
                                     const QString&, QObject* parent) override;
    QDialog* createCheckVersionDialog(QWidget*) override { return nullptr; }
};

struct FixtureMail
{
    const char* box;   // empty: the Inbox
    int daysAgo;
    int hour;
    const char* sender;
    const char* subject;
    bool read;
    bool star;
    bool attachment;
};

struct FixtureAccount
{
    const char* address;
    const char* type;
    const char* archive;   // "name|server folder;..."
    QList<FixtureMail> mails;
};

const FixtureAccount& popFixture();
const FixtureAccount& imapFixture();
bool makeFixtureStore(const FixtureAccount& a);

// ---- the scenes, in the order main calls them

// scene_mainwindow.cpp
void mainWindow();
void mainWindowWithAccounts();
void popUps();
// scene_messageBoxes.cpp
void messageBoxes();
// scene_securityCode.cpp
void securityCodeDialogs();
// scene_login.cpp
void loginWindows();
// scene_compose.cpp
void composeAccounts();
void contactPicker();
void stationeryPicker();
void bigAttachmentDialogs();
void hyperlinkDialog();
void composeWindow();   // web engine
// scene_capture.cpp
void captureOverlay();
// scene_contacts.cpp
void contactsPage();
void newContactDialog();
// scene_calendar.cpp
void calendarPage();
// scene_reading.cpp, web engine
void conversationView();
void viewerWindows();
void conversationQuickReply();

} // namespace shots
