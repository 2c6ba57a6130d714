#include "encryption/opensslProviders.h"
#include "login/loginDlg.h"
#include "mail/mainwindow/startupWindows.h"
#include "platform/allocatorTuning.h"
#include "platform/crashHandler.h"
#include "platform/desktopEnv.h"
#include "platform/terminationSignal.h"
#include "public/constants.h"
#include "public/curlGlobal.h"
#include "public/fontSubstitutes.h"
#include "public/getUserAccountInfo.h"
#include "public/installPaths.h"
#include "public/installSettings.h"
#include "public/MsgBox.h"
#include "public/logging.h"
#include "public/startup.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QFont>
#include <QFontDatabase>
#include <QPointer>
#include <QResource>
#include <QTimer>
#include <QTranslator>
#include <QtDebug>

#include <curl/curl.h>

#include <cstdio>
#include <memory>

namespace {

// Exit codes: 1 another instance runs; this one, the data folder cannot
// be used.
constexpr int exitDataFolderUnusable = 3;

} // namespace

int main(int argc, char* argv[])
{
    // One running copy per user: a second start ends here.
    if (checkProcessExist())
        return 1;

    platform::tuneAllocator();

    // Scaling: the forms are laid out in device-independent pixels.
    platform::setProcessDpiUnaware();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // The web views (editor, mail views) share one GL context set.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    // The daily log and the last-chance crash handler, before anything
    // can log or fail.
    qInstallMessageHandler(outputMessage);
    installApplicationCrashHandler();

    auto app = std::make_unique<QApplication>(argc, argv);

    // The data folders and the installer's one-time migration.
    const QString folderProblem = checkAppDataFolders();
    if (!folderProblem.isEmpty()) {
        // Nothing can be kept without the data folder: say so where the
        // user looks (and where a script looks), and end.
        qCritical().noquote() << QStringLiteral("start-up ends: ") + folderProblem;
        const QByteArray line = "Tavix cannot start: " + folderProblem.toLocal8Bit() + "\n";
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        auto* box = new MsgBox(QStringLiteral("Tavix"), QStringLiteral("Tavix cannot start: ") + folderProblem,
                               MsgBoxCritical, true);
        // Without a screen nobody can answer the box.
        if (QGuiApplication::platformName() == QLatin1String("offscreen")
            || QGuiApplication::platformName() == QLatin1String("minimal"))
            QTimer::singleShot(0, box, &QDialog::accept);
        box->exec();
        app.reset();
        return exitDataFolderUnusable;
    }
    setCrashDumpBaseFolder(appDataPath);
    syncInstallData();

    // Installation settings are needed by almost everything after this.
    InstallSettings::loadFromFile(InstallSettings::defaultPath());
    applyInstallationCaToQtDefaults();

    // System and program information, first in the day's log.
    printInfo();

    // The skin images.
    QResource::registerResource(installPath(QStringLiteral("image.dll")));

    // libcurl for the whole process, before any worker exists; the
    // providers before any cipher is used.
    curl_global_init(CURL_GLOBAL_ALL);
    initialiseCrypto();

    // Crash dumps go into the day's dump folder.
    auto dumpFolder = std::make_unique<QString>(dumpFolderOfToday(appDataPath));
    QBreakpadHandler::instance()->setDumpPath(*dumpFolder);

    // The user's language and its translator.
    auto userInfo = std::make_unique<getUserAccountInfo>();
    userInfo->loadCurrentLanguage();
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(installPath(QStringLiteral("language/%1").arg(currentLanguage))))
        QApplication::installTranslator(translator.get());

    // The application font; the forms' family maps to the installed CJK font
    auto font = std::make_unique<QFont>();
    const QString cjkFamily = installDialogFontSubstitutes();
    if (!cjkFamily.isEmpty()
        || QFontDatabase().families().contains(QLatin1String(dialogFontFamily), Qt::CaseInsensitive))
        font->setFamily(QLatin1String(dialogFontFamily));
    QApplication::setFont(*font);

    // The signed-in accounts (loginAccount.txt).
    auto names = std::make_unique<QStringList>();
    userInfo->getUserNameList(*names);

    // The program ends only by its explicit ways out (a close that quits,
    // the tray's quit, session end, SIGTERM), never because the last shown
    // window closed while the main window sits in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::installTerminationQuit(app.get());

    auto shutdown = [&](int code) {
        names.reset();
        font.reset();
        QApplication::removeTranslator(translator.get());
        translator.reset();
        userInfo.reset();
        dumpFolder.reset();
        // A Gmail token still on its way to the account server gets a
        // bounded wait; its request has its own time-out.
        if (!loginDlg::waitForTokenUploads(15000))
            qDebug() << "a refresh-token upload was still running at the end";
        // The main window's mail page normally did this after its workers
        // ended (or refused to, with one still running); here only for the
        // ways out without a main window.
        curlGlobal::cleanupOnce();
        app.reset();
        return code;
    };

    // The sign-in wizard when there is no account, then the main window
    // and the event loop. Without a screen nobody can fill the
    // wizard in: it counts as cancelled.
    StartupWindowsOptions options;
    options.wizardCountsAsCancelled = QGuiApplication::platformName() == QLatin1String("offscreen")
                                      || QGuiApplication::platformName() == QLatin1String("minimal");
    const int code = runStartupWindows(*names, options);
    return shutdown(code);
}
