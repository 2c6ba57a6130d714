// scripts/screenshots.sh renders every window and dialog in the three
// languages (the compose window in the web engine on a virtual display);
// each expected picture exists and is not blank (one colour).

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QtTest>

namespace {

// Base names of the expected pictures. A name added here gets one test row for each language and
// needs a file of that name from the script.
const char* const pictures[] = {
    "mainwindow_wide", "mainwindow_toolbar_1180", "mainwindow_toolbar_1080", "mainwindow_toolbar_960",
    "mainwindow_narrow", "mainwindow_preview_bottom", "mainwindow_preview_none", "mainwindow_restore_button", "mainwindow_list_wide", "mainwindow_list_compact",
    "mainwindow_accounts", "mainwindow_accounts_imap", "tray_menu",
    "popup_newmail", "popup_notice", "msgbox_information", "msgbox_question", "msgbox_warning",
    "msgbox_critical", "msgbox_success", "msgbox_sending", "msgbox_encrypting", "msgbox_deletefolder",
    "msgbox_long", "progress_receive", "progress_receive_run", "progress_receive_failed", "securitycode_setting", "securitycode_setting_tip", "securitycode_setting_countdown",
    "securitycode_setting_code", "securitycode_setting_later", "securitycode_input", "securitycode_input_tip",
    "securitycode_input_retrieve", "securitycode_forget_phone", "securitycode_forget_reset", "securitycode_forget_mail",
    "securitycode_forget_countdown", "securitycode_forget_nobind", "login_home", "login_home_tip",
    "login_home_error", "login_home_gmail", "login_manual", "login_manual_imap_ssl", "login_home_tip_hostnotfound",
    "login_home_tip_unreachable", "login_home_tip_certificate", "login_home_tip_refused", "login_home_tip_plainrefused",
    "login_home_tip_failed", "login_manual_ports", "login_manual_tip_input", "login_manual_tip_tls",
    "login_manual_tip_certificate", "login_manual_tip_unreachable", "walkthrough_qq_home",
    "walkthrough_qq_imap2", "walkthrough_netease_home", "walkthrough_netease_code", "compose_new",
    "compose_content", "conversation_view",
    "menu_dropdown", "menu_layout", "menu_language", "menu_extra", "menu_mailrow", "menu_copyto", "menu_moveto",
    "menu_dategroup", "menu_moveto_folders", "menu_tree_account", "menu_tree_archive", "menu_tree_folder",
    "menu_extra_narrow", "mainwindow_drafts", "mainwindow_sent", "mainwindow_newfolder_naming",
    "stationery_picker",
    "bigattachment_warning", "bigattachment_progress", "bigattachment_progress_encrypted",
    "bigattachment_progress_run",
    "viewer_mail", "attachment_preview",
    "hyperlink_dialog", "capture_overlay", "capture_overlay_selecting",
    "conversation_quickreply",
    "contacts_blank", "contacts_detail", "contacts_edit", "contacts_search", "contacts_narrow",
    "contacts_menu_index", "contacts_menu_dropdown", "contacts_menu_contact", "contacts_menu_account",
    "contacts_menu_narrow", "newcontact_dialog", "newcontact_completion",
};

// Also the prefixes of the picture files.
const char* const languages[] = {"lang_CH", "lang_TC", "lang_EN"};

// The build directory is a string literal set at compile time and joined to the folder name by the
// compiler. initTestCase() hands the same directory to the script, so both sides agree on the
// place.
QString outDir()
{
    return QStringLiteral(TAVIX_BUILD_DIR "/screenshots");
}

} // namespace

// The script runs once, in initTestCase(); the tests after it only read the files it wrote. If the
// script fails, the set-up fails and Qt Test skips the others, so old pictures are not judged.
class tst_Screenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureShowsSomething_data();
    void pictureShowsSomething();
    void languagesDiffer();
};

void tst_Screenshots::initTestCase()
{
    QProcess script;
    // Error output is merged in, so the failure message below shows what went wrong as well as the
    // normal progress.
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(TAVIX_SOURCE_DIR "/scripts/screenshots.sh"), {QStringLiteral(TAVIX_BUILD_DIR)});
    // Waits up to three minutes instead of the default 30 seconds. The result is also false when
    // the script could not be started.
    QVERIFY(script.waitForFinished(180000));
    const QByteArray output = script.readAll();
    // The exit code means something only after a normal exit, hence the check for a crash beside
    // it.
    QVERIFY2(script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0, output.constData());
}

void tst_Screenshots::pictureShowsSomething_data()
{
    QTest::addColumn<QString>("file");
    // Language "lang_EN" and name "login_home" give the row "lang_EN login_home" and the file
    // lang_EN_login_home.png.
    for (const char* lang : languages)
        for (const char* name : pictures)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(lang), QLatin1String(name))))
                << QDir(outDir()).filePath(QStringLiteral("%1_%2.png").arg(QLatin1String(lang), QLatin1String(name)));
}

void tst_Screenshots::pictureShowsSomething()
{
    QFETCH(QString, file);
    QVERIFY2(QFile::exists(file), "not written");
    const QImage image(file);
    // Separate from the check for the file, so that the message tells a missing picture from an
    // unreadable one.
    QVERIFY2(!image.isNull(), "not a picture");
    QVERIFY(image.width() >= 100 && image.height() >= 50);
    // More than a handful of colours: a blank or single-colour frame has
    // one or two.
    QSet<QRgb> colours;
    // Looks at every second pixel in both directions and stops as soon as 16 colours are found.
    // Both loops need the condition, or the outer one would go on through the remaining rows. Even
    // the smallest size accepted above, 100 by 50, offers 50 * 25 = 1250 samples.
    for (int y = 0; y < image.height() && colours.size() < 16; y += 2)
        for (int x = 0; x < image.width() && colours.size() < 16; x += 2)
            colours.insert(image.pixel(x, y));
    QVERIFY2(colours.size() >= 16, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));
}

// The same window in two languages is not the same picture: the texts
// really changed.
void tst_Screenshots::languagesDiffer()
{
    // A sample of windows, compared between simplified Chinese and English; the traditional
    // Chinese pictures are not compared here.
    for (const char* name : {"mainwindow_wide", "mainwindow_accounts", "progress_receive_run", "tray_menu", "popup_newmail", "securitycode_setting",
                             "securitycode_input_retrieve", "securitycode_forget_phone", "compose_new", "conversation_view"}) {
        const QImage ch(QDir(outDir()).filePath(QStringLiteral("lang_CH_%1.png").arg(QLatin1String(name))));
        const QImage en(QDir(outDir()).filePath(QStringLiteral("lang_EN_%1.png").arg(QLatin1String(name))));
        // Must come before the comparison: a missing picture differs from a present one and would
        // pass as a change of language.
        QVERIFY2(!ch.isNull() && !en.isNull(), name);
        // Images of different size count as different too, so a window that grew with its text
        // also passes.
        QVERIFY2(ch != en, name);
    }
}

// Reading and comparing QImages needs no GUI application, so the test itself needs no display.
QTEST_GUILESS_MAIN(tst_Screenshots)
#include "tst_screenshots.moc"
