#include "encryption/opensslProviders.h"
#include "platform/crashHandler.h"
#include "platform/desktopEnv.h"
#include "public/constants.h"
#include "public/getUserAccountInfo.h"
#include "public/installPaths.h"
#include "public/installSettings.h"
#include "public/MsgBox.h"
#include "public/logging.h"
#include "public/startup.h"

#include <QApplication>
#include <QDate>
#include <QFont>
#include <QFontDatabase>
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
    // 1. single instance
    if (checkProcessExist())
        return 1;

    // 2. DPI
    platform::setProcessDpiUnaware();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);

    // 3. and 4. log file and last-chance crash handler
    qInstallMessageHandler(outputMessage);
    installApplicationCrashHandler();

    // 5.
    auto app = std::make_unique<QApplication>(argc, argv);

    // 6. and 7. folders and the installer's one-time migration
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

    // 8.
    printInfo();

    // 9.
    QResource::registerResource(installPath(QStringLiteral("image.dll")));

    // 10. libcurl for the whole process, before any worker exists; the
    // providers before any cipher is used.
    curl_global_init(CURL_GLOBAL_ALL);
    initialiseCrypto();

    // 11. crash-dump folder of the day
    auto dumpFolder = std::make_unique<QString>(dumpFolderOfToday());
    QBreakpadHandler::instance()->setDumpPath(*dumpFolder);

    // 12. and 13. language and translator
    auto userInfo = std::make_unique<getUserAccountInfo>();
    userInfo->loadCurrentLanguage();
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(installPath(QStringLiteral("language/%1").arg(currentLanguage))))
        QApplication::installTranslator(translator.get());

    // 14. application font
    auto font = std::make_unique<QFont>();
    if (QFontDatabase().families().contains(QStringLiteral("Microsoft Yahei"), Qt::CaseInsensitive))
        font->setFamily(QStringLiteral("Microsoft Yahei"));
    QApplication::setFont(*font);

    // 15. signed-in accounts
    auto names = std::make_unique<QStringList>();
    userInfo->getUserNameList(*names);

    // The sign-in wizard and the main window are not part of this build yet.
    if (names->isEmpty())
        qDebug() << "no signed-in account; the sign-in wizard is not available in this build, ending";
    else
        qDebug() << names->size() << "signed-in account(s); the main window is not available in this build, ending";

    // Shutdown in the order the objects were made, libcurl after every worker.
    names.reset();
    font.reset();
    QApplication::removeTranslator(translator.get());
    translator.reset();
    userInfo.reset();
    dumpFolder.reset();
    curl_global_cleanup();
    app.reset();
    return 0;
}
