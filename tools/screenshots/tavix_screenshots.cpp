// Renders every window and dialog that exists, offscreen, in each of the
// three languages, into PNG files:
//   tavix_screenshots <output folder>
//   tavix_screenshots --web <output folder>   (the web-engine windows, on
//                                              an X display)
// prints one line per file written. Run by scripts/screenshots.sh.
// Each window family's scenes are in scene_<family>.cpp (scenes.h); this
// file sets up the throw-away data folder and runs them per language.

#include "scenes.h"

#include "encryption/opensslProviders.h"
#include "mail/shared/systemPopUpDialog.h"
#include "platform/trayAvailability.h"
#include "public/constants.h"
#include "public/fontSubstitutes.h"
#include "public/installPaths.h"
#include "public/installSettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QResource>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

#include <cstdio>

using namespace shots;

int main(int argc, char* argv[])
{
    bool web = argc >= 2 && qstrcmp(argv[1], "--web") == 0;
    if (web)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (web) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: tavix_screenshots [--web] <output folder>\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(outDir))
        return 2;
    QTemporaryDir data;
    appDataPath = data.path();
    QDir(appDataPath).mkpath(QStringLiteral("tmp"));
    QResource::registerResource(installPath(QStringLiteral("image.dll")));
    platform::TrayAvailability::setAvailable(false);
    // Stored passwords of the fixture accounts are sealed with this key.
    {
        QFile ini(QDir(appDataPath).filePath(QStringLiteral("installation.ini")));
        if (ini.open(QIODevice::WriteOnly))
            ini.write("[Hosts]\nAccountServer=https://127.0.0.1:1/MailServer/\n[Keys]\nSettingKey=Shots#08\n");
        ini.close();
        InstallSettings::loadFromFile(ini.fileName());
    }
    initialiseCrypto();
    {
        // No version check in the pictures.
        QSettings config(appDataPath + QStringLiteral("/config.ini"), QSettings::IniFormat);
        config.setValue(QStringLiteral("CheckVersion/NoRemind"), true);
    }
    systemPopUpDialog::setAvailableAreaOverride(QRect(0, 0, 1280, 760));
    if (!installDialogFontSubstitutes().isEmpty())
        QApplication::setFont(QFont(QLatin1String(dialogFontFamily)));

    for (const char* lang : {"lang_CH", "lang_TC", "lang_EN"}) {
        language = QString::fromLatin1(lang);
        currentLanguage = language;
        QTranslator translator;
        if (!translator.load(installPath(QStringLiteral("language/%1").arg(language)))) {
            std::fprintf(stderr, "no translation %s\n", lang);
            ++failed;
        }
        QApplication::installTranslator(&translator);
        if (web) {
            composeAccounts();
            composeWindow();
            conversationView();
            viewerWindows(); // --- viewer
            conversationQuickReply();
        } else {
            mainWindow();
            mainWindowWithAccounts();
            popUps();
            messageBoxes();
            securityCodeDialogs();
            loginWindows();
            contactPicker();
            stationeryPicker();   // --- stationery
            bigAttachmentDialogs();   // --- cloud
            hyperlinkDialog();
            captureOverlay();
            contactsPage();
            newContactDialog();
            calendarPage();
        }
        QApplication::removeTranslator(&translator);
    }
    std::fprintf(stderr, "%d pictures written, %d failed\n", written, failed);
    return failed ? 1 : 0;
}
