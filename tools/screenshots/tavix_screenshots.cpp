// Renders every window and dialog that exists, offscreen, in each of the
// three languages, into PNG files:
//   tavix_screenshots <output folder>
//   tavix_screenshots --web <output folder>   (the web-engine windows, on
//                                              an X display)
// prints one line per file written. Run by scripts/screenshots.sh.

#include "encryption/opensslProviders.h"
// --- viewer: begin
#include "mail/AttachmentDisplay.h"
#include "mail/ViewMail.h"
#include <QPainter>
// --- viewer: end
#include "mail/MailClient.h"
#include "mail/MailChatForm.h"
#include "mail/MailInfoForm.h"
#include "mail/WriteMail.h"
#include "mail/bridge.h"
#include "mail/contactSelection.h"
#include "mail/editorSurface.h"
#include "mail/SystemTray.h"
#include "mail/mailList/MailListController.h"
#include "mail/mailList/TreeModel.h"
#include "public/mail_message.h"
#include "public/operateDB.h"
#include "mail/systemPopUpDialog.h"
#include "platform/trayAvailability.h"
#include "public/MsgBox.h"
#include "public/constants.h"
#include "public/fontSubstitutes.h"
#include "public/getUserAccountInfo.h"
#include "public/installSettings.h"
#include "public/installPaths.h"
#include "public/operateDB.h"
#include "public/progressDialog.h"
#include "public/windowFactory.h"
#include "thread/ThreadIMAP.h"
#include "thread/ThreadPOP.h"
#include "thread/ThreadPublic.h"
#include "login/loginDlg.h"
#include "login/loginNetEaseDlg.h"
#include "login/loginQQDlg.h"
#include "securityCode/SecurityCodeForget.h"
#include "securityCode/SecurityCodeInput.h"
#include "securityCode/SecurityCodeSetting.h"

// --- stationery: begin
#include "mail/WhichPaper.h"
#include "mail/WrittingPaper.h"
#include "mail/stationerySource.h"
#include <QPainter>
// --- stationery: end
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWebEngineView>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QTreeWidget>
#include <QResource>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTranslator>

#include <atomic>
#include <cstdio>

namespace {

QString outDir;
QString language;
int written = 0;
int failed = 0;

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void save(QWidget* w, const QString& name)
{
    settle();
    const QString path = QDir(outDir).filePath(QStringLiteral("%1_%2.png").arg(language, name));
    const QPixmap shot = w->grab();
    if (shot.isNull() || !shot.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        ++failed;
        return;
    }
    ++written;
    std::printf("%s\n", qPrintable(path));
}

void settleAnimations()
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle();
}

void mainWindow()
{
    MailClient window(false, nullptr);
    window.show();
    // Window widths for the toolbar's states (the mail page is 10 px
    // narrower): everything, no Delete, no Forward, no Reply All; then the
    // minimum width.
    const struct { int width; const char* name; } widths[] = {
        {1290, "mainwindow_wide"},
        {1180, "mainwindow_toolbar_1180"},
        {1080, "mainwindow_toolbar_1080"},
        {960, "mainwindow_toolbar_960"},
        {900, "mainwindow_narrow"},
    };
    for (const auto& w : widths) {
        window.setGeometry(20, 20, w.width, 680);
        save(&window, QString::fromLatin1(w.name));
    }
    window.setGeometry(20, 20, 1290, 680);
    // The preview layouts, as the page's layout menu switches them.
    const struct { const char* slot; const char* name; } previews[] = {
        {"slotActionBottomPreview", "mainwindow_preview_bottom"},
        {"slotActionDisplayMailListOnly", "mainwindow_preview_none"},
        {"slotActionRightPreview", nullptr},
    };
    for (const auto& p : previews) {
        if (!QMetaObject::invokeMethod(window.mailPage(), p.slot)) {
            std::fprintf(stderr, "mail page has no %s\n", p.slot);
            ++failed;
        } else if (p.name) {
            save(&window, QString::fromLatin1(p.name));
        }
    }

    // A few mails in the list, in the wide and in the compact rows.
    if (MailListController* list = window.mailPage()->mailListController()) {
        const QDateTime now = QDateTime::currentDateTime();
        const struct { int daysAgo; int hour; const char* sender; const char* subject; bool read; bool star; } mails[] = {
            {0, 9, "Anna Berg<anna@example.org>", "Quarterly figures for review", false, true},
            {0, 8, "\u738b\u5c0f\u660e<wang@example.cn>", "\u9879\u76ee\u8fdb\u5ea6\u62a5\u544a", true, false},
            {1, 17, "Carlos Ruiz<carlos@example.es>", "Contract draft, second version", true, false},
            {9, 11, "IT Service<it@example.org>", "Planned maintenance on Saturday", false, false},
        };
        int n = 0;
        for (const auto& m : mails) {
            mail_message rec;
            resetMailMessageForReceive(rec, QStringLiteral("INBOX-uid-%1").arg(++n));
            QDateTime when = now.addDays(-m.daysAgo);
            when.setTime(QTime(m.hour, 15));
            rec.qstrMailDate = operateDB::formatMailDate(when);
            rec.qstrMailSenderComplete = QString::fromUtf8(m.sender);
            rec.qstrMailReceiver = QStringLiteral("Me<me@example.org>");
            rec.qstrMailSubject = QString::fromUtf8(m.subject);
            rec.bMailReadFlag = m.read;
            rec.bMailStarFlag = m.star;
            rec.qstrMailSize = QStringLiteral("24KB");
            list->model()->addMail(rec);
        }
        list->refreshAllGroups();
        // The groups open with the view's expand animation.
        settleAnimations();
        save(&window, QStringLiteral("mainwindow_list_wide"));
        auto* splitter = window.mailPage()->findChild<QSplitter*>(QStringLiteral("splitterMail"));
        const int total = splitter->width();
        splitter->setSizes({300, total - 300});
        emit splitter->splitterMoved(300, 1);
        settleAnimations();
        save(&window, QStringLiteral("mainwindow_list_compact"));
        splitter->setSizes({600, total - 600});
        emit splitter->splitterMoved(600, 1);
    } else {
        std::fprintf(stderr, "mail page has no mail list\n");
        ++failed;
    }

    // The page's maximise button as it looks while the window is maximised.
    window.mailPage()->slotMailInfoFormMaximized(false);
    save(&window, QStringLiteral("mainwindow_restore_button"));
    window.mailPage()->slotMailInfoFormMaximized(true);

    QMenu* menu = window.tray()->menu();
    menu->popup(QPoint(40, 40));
    save(menu, QStringLiteral("tray_menu"));
    menu->hide();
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

template <class Receiver>
class ScriptedReceiver : public Receiver
{
public:
    ScriptedReceiver(ReceiveScript* script, QObject* parent) : Receiver(parent), script(script) {}
    ~ScriptedReceiver() override
    {
        script->release.release(100);
        this->wait();
    }

protected:
    void run() override
    {
        const QString account = this->objectName();
        if (script->holdNextRun.exchange(false)) {
            emit this->signalUpdateProgressBarTotalNum(script->total, QString());
            for (int i = 0; i < script->done; ++i)
                emit this->signalUpdateProgressBarStepByStep(QString());
            emit this->signalDownloadSingleMailProgress(60);
            script->holding = true;
            script->release.tryAcquire(1, 20000);
            script->holding = false;
        }
        emit this->signalReceiveOverAllMails(0, 0, account, QString(), QString());
    }

private:
    ReceiveScript* script;
};

// A job that touches no server.
class IdleJob : public ThreadPublic
{
public:
    using ThreadPublic::ThreadPublic;
    ~IdleJob() override { wait(); }

protected:
    void run() override {}
};

class OfflineFactory : public WindowFactory
{
public:
    ReceiveScript script;
    ThreadPOP* createThreadPOP(QObject* parent) override
    {
        return new ScriptedReceiver<ThreadPOP>(&script, parent);
    }
    ThreadIMAP* createThreadIMAP(QObject* parent) override
    {
        return new ScriptedReceiver<ThreadIMAP>(&script, parent);
    }
    ThreadPublic* createThreadPublic(const QString& account, int mode, const QString&, const QString&,
                                     const QString&, QObject* parent) override
    {
        return new IdleJob(account, mode, QString(), QString(), QString(), parent);
    }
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

const FixtureAccount& popFixture()
{
    static const FixtureAccount a{
        "ivan.petrov@example.org", "POP3", "",
        {
            {"", 0, 10, "Anna Berg<anna@example.org>", "Quarterly figures for review", false, true, true},
            {"", 0, 8, "\u738b\u5c0f\u660e<wang@example.cn>", "\u9879\u76ee\u8fdb\u5ea6\u62a5\u544a", false, false, false},
            {"", 1, 17, "Carlos Ruiz<carlos@example.es>", "Contract draft, second version", true, false, true},
            {"", 1, 9, "Lena Wu<lena.wu@example.net>", "Lunch on Friday?", true, false, false},
            {"", 4, 14, "IT Service<it@example.org>", "Planned maintenance on Saturday", false, false, false},
            {"", 12, 11, "Omar Haddad<omar@example.org>", "Travel plans for the trade fair", true, true, false},
        }};
    return a;
}

const FixtureAccount& imapFixture()
{
    static const FixtureAccount a{
        "anna.berg@example.net", "IMAP", "Projects|Archive/Projects;Receipts|Archive/Receipts",
        {
            {"", 0, 11, "Mira Stone<mira.stone@example.org>", "Slides for Monday's meeting", false, false, true},
            {"", 2, 16, "\u674e\u534e<li.hua@example.cn>", "\u5173\u4e8e\u4e0b\u5468\u7684\u57f9\u8bad\u5b89\u6392", false, true, false},
            {"", 3, 9, "Ivan Petrov<ivan.petrov@example.org>", "Re: Quarterly figures for review", true, false, false},
            {"Archive/Projects", 40, 10, "Carlos Ruiz<carlos@example.es>", "Kick-off notes", true, false, false},
            {"Archive/Receipts", 60, 15, "Shop<orders@example.com>", "Your order 4711", true, false, true},
        }};
    return a;
}

bool makeFixtureStore(const FixtureAccount& a)
{
    const QString address = QString::fromLatin1(a.address);
    operateDB::releaseThreadConnection(address);
    QFile::remove(operateDB::storeFilePath(address));
    operateDB db;
    if (!db.createAccountStore(address, false))
        return false;
    bool sealed = false;
    const QString password = getUserAccountInfo::encryptSettingValue(QStringLiteral("fixture-password"), &sealed);
    if (!sealed)
        return false;
    const bool imap = QLatin1String(a.type) == QLatin1String("IMAP");
    if (!db.executeSqlQueryAction(
            address,
            QStringLiteral("INSERT INTO settingInfoTable (mailaddress, password, mailtype, recserver, recport, recssl, "
                           "settime, interval, havesetseccode, archivefolder) VALUES (?, ?, ?, ?, ?, 1, 0, '15', 0, ?)"),
            QStringLiteral("screenshots"),
            {address, password, QString::fromLatin1(a.type), QStringLiteral("127.0.0.1"),
             imap ? QStringLiteral("993") : QStringLiteral("995"), QString::fromLatin1(a.archive)}))
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    int n = 0;
    for (const FixtureMail& m : a.mails) {
        mail_message rec;
        resetMailMessageForReceive(rec, QStringLiteral("%1-uid-%2").arg(address).arg(++n));
        if (*m.box)
            rec.qstrMailBoxType = QString::fromLatin1(m.box);
        QDateTime when = now.addDays(-m.daysAgo);
        when.setTime(QTime(m.hour, 15));
        rec.qstrMailDate = operateDB::formatMailDate(when);
        rec.qstrMailSenderComplete = QString::fromUtf8(m.sender);
        rec.qstrMailSenderNick = rec.qstrMailSenderComplete.section(QLatin1Char('<'), 0, 0);
        rec.qstrMailReceiver = address;
        rec.qstrMailSubject = QString::fromUtf8(m.subject);
        rec.qstrMailTextPlain = QStringLiteral("Body of ") + rec.qstrMailSubject;
        rec.bMailReadFlag = m.read;
        rec.bMailStarFlag = m.star;
        rec.bMailAttachMark = m.attachment;
        rec.bMailIsNormalMail = true;
        rec.qstrMailSize = QStringLiteral("%1KB").arg(12 + 7 * n);
        if (!db.insertMailIntoLocalDB(rec, address, QStringLiteral("screenshots")))
            return false;
    }
    return true;
}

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

void mainWindowWithAccounts()
{
    const FixtureAccount* accounts[] = {&popFixture(), &imapFixture()};
    {
        QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
        if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            ++failed;
            return;
        }
        for (const FixtureAccount* a : accounts) {
            if (!makeFixtureStore(*a)) {
                std::fprintf(stderr, "could not fill the store of %s\n", a->address);
                ++failed;
                return;
            }
            list.write(QByteArray(a->address) + "\n");
        }
    }
    const QString pop = QString::fromLatin1(popFixture().address);
    const QString imap = QString::fromLatin1(imapFixture().address);

    OfflineFactory factory;
    WindowFactory::setInstance(&factory);
    {
        MailClient window(false, nullptr);
        // Tall enough for both accounts' folders, the archive folders too.
        window.setGeometry(20, 20, 1290, 940);
        window.show();
        MailInfoForm* page = window.mailPage();
        // The start-up runs end at once; the first account's Inbox loads.
        if (!waitFor([&] { return !page->isReceiverBusy(pop) && !page->isReceiverBusy(imap); }))
            std::fprintf(stderr, "the start-up runs did not end\n");
        // The IMAP account's archive folders, opened as a user would.
        QTreeWidget* tree = page->folderTree();
        if (tree->topLevelItemCount() == 2) {
            QTreeWidgetItem* imapItem = tree->topLevelItem(1);
            QTreeWidgetItem* archive = imapItem->childCount() > 0 ? imapItem->child(imapItem->childCount() - 1) : nullptr;
            if (archive && archive->childCount() == 2) {
                archive->setExpanded(true);
            } else {
                std::fprintf(stderr, "the IMAP account has not its two archive folders\n");
                ++failed;
            }
        }
        settleAnimations();
        save(&window, QStringLiteral("mainwindow_accounts"));

        // The IMAP account's Inbox.
        if (tree->topLevelItemCount() == 2 && tree->topLevelItem(1)->childCount() > 0) {
            tree->setCurrentItem(tree->topLevelItem(1)->child(0));
            settleAnimations();
            save(&window, QStringLiteral("mainwindow_accounts_imap"));
            // --- menus and export: begin
            // The page's menus over the IMAP Inbox, each opened at a fixed
            // place and grabbed; the submenus beside their entries.
            {
                auto* list = page->findChild<QTreeView*>(QStringLiteral("treeViewMailList"));
                const QModelIndex group = list->model()->index(0, 0);
                const QModelIndex mailRow = list->model()->index(0, 4, group);
                list->selectionModel()->select(mailRow, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                const auto shoot = [](QMenu* menu, const QString& name) {
                    if (!menu || menu->actions().isEmpty()) {
                        std::fprintf(stderr, "no menu for %s\n", qPrintable(name));
                        ++failed;
                        return;
                    }
                    menu->popup(QPoint(200, 200));
                    settleAnimations();
                    save(menu, name);
                    menu->hide();
                };
                const auto sub = [](QMenu* menu, int entry) {
                    return entry < menu->actions().size() ? menu->actions().at(entry)->menu() : nullptr;
                };
                QScopedPointer<QMenu> dropDown(page->buildDropDownMenu());
                shoot(dropDown.data(), QStringLiteral("menu_dropdown"));
                shoot(sub(dropDown.data(), 3), QStringLiteral("menu_layout"));
                shoot(sub(dropDown.data(), 4), QStringLiteral("menu_language"));
                window.resize(1000, window.height());
                settleAnimations();
                QScopedPointer<QMenu> extra(page->buildExtraMenu());
                shoot(extra.data(), QStringLiteral("menu_extra"));
                window.resize(1290, window.height());
                settleAnimations();
                QScopedPointer<QMenu> mailMenu(page->buildMailRowMenu(mailRow));
                shoot(mailMenu.data(), QStringLiteral("menu_mailrow"));
                shoot(sub(mailMenu.data(), 8), QStringLiteral("menu_copyto"));
                shoot(sub(mailMenu.data(), 9), QStringLiteral("menu_moveto"));
                QScopedPointer<QMenu> groupMenu(page->buildDateGroupMenu(group));
                shoot(groupMenu.data(), QStringLiteral("menu_dategroup"));
                list->selectionModel()->clearSelection();
            }
            // --- menus and export: end
            tree->setCurrentItem(tree->topLevelItem(0)->child(0));
            settleAnimations();
        } else {
            std::fprintf(stderr, "the folder tree does not hold both accounts\n");
            ++failed;
        }

        // The receive button: a run that stops half-way.
        factory.script.holdNextRun = true;
        page->slotToolButtonMailInfoWindowMenuReceive();
        progressDialog* progress = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<progressDialog*>(w); p && p->objectName() == pop)
                progress = p;
        if (progress && waitFor([&] { return factory.script.holding.load(); })) {
            settle();
            progress->move(window.x() + (window.width() - progress->width()) / 2, window.y() + 200);
            save(progress, QStringLiteral("progress_receive_run"));
        } else {
            std::fprintf(stderr, "no receive run in progress\n");
            ++failed;
        }
        factory.script.release.release();
        waitFor([&] { return !page->isReceiverBusy(pop); });
    }
    WindowFactory::setInstance(nullptr);
    QFile::remove(appDataPath + QStringLiteral("/loginAccount.txt"));
    operateDB::releaseThreadConnections();
}

void popUps()
{
    QPointer<systemPopUpDialog> mail =
        new systemPopUpDialog(QStringLiteral("ivan.petrov@example.org"), 3, QString(), QStringLiteral("INBOX"));
    mail->show();
    save(mail, QStringLiteral("popup_newmail"));
    delete mail.data();

    QPointer<systemPopUpDialog> notice = new systemPopUpDialog(
        language == QLatin1String("lang_EN") ? QStringLiteral("The mail to anna@example.org could not be sent.")
        : language == QLatin1String("lang_TC") ? QStringLiteral("寄給 anna@example.org 的郵件傳送失敗。")
                                                : QStringLiteral("发给 anna@example.org 的邮件发送失败。"));
    notice->show();
    save(notice, QStringLiteral("popup_notice"));
    delete notice.data();
}

void messageBoxes()
{
    const char* const kinds[] = {"information", "question", "warning", "critical", "success", "sending", "encrypting"};
    for (int kind = 0; kind < 7; ++kind) {
        const QString text = language == QLatin1String("lang_EN")
                                 ? QStringLiteral("The folder \"Projects\" holds 12 mails.")
                             : language == QLatin1String("lang_TC") ? QStringLiteral("資料夾「專案」中有 12 封郵件。")
                                                                     : QStringLiteral("文件夹“项目”中有 12 封邮件。");
        QPointer<MsgBox> box = new MsgBox(QStringLiteral("Tavix"), text, kind, kind != 1);
        if (kind == 1)
            box->setCheckBoxVisible();
        box->show();
        save(box, QStringLiteral("msgbox_%1").arg(QLatin1String(kinds[kind])));
        delete box.data();
    }
    QPointer<MsgBox> del = new MsgBox(QStringLiteral("Tavix"), QStringLiteral("?"), MsgBoxQuestion);
    del->setDeleteMailMode();
    del->show();
    save(del, QStringLiteral("msgbox_deletefolder"));
    delete del.data();

    progressDialog progress(1, QStringLiteral("ivan.petrov@example.org"));
    progress.show();
    save(&progress, QStringLiteral("progress_receive"));
}

// An account store whose settings row holds the security-code state.
QString securityAccount(const QString& address, const QString& binding, const QString& sentAt = QString())
{
    operateDB db;
    operateDB::releaseThreadConnection(address);
    QFile::remove(operateDB::storeFilePath(address));
    db.createAccountStore(address, false);
    db.executeSqlQueryAction(address,
                             QStringLiteral("INSERT INTO settingInfoTable (mailaddress, bindingaccount, havesetseccode, "
                                            "securitytimes, sendcodetime) VALUES (?, ?, 0, '5', ?)"),
                             QStringLiteral("screenshots"), {address, binding, sentAt});
    return address;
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

// The three security-code dialogs in their states. States that need the
// account server's answer are reached through what the dialogs offer
// without one (a started countdown, retrieve mode, a page switch).
void securityCodeDialogs()
{
    const QString fresh = securityAccount(QStringLiteral("ivan.petrov@example.org"), QString());
    const QString phone = securityAccount(QStringLiteral("anna.berg@example.org"), QStringLiteral("13812345678"));
    const QString mail = securityAccount(QStringLiteral("lena.wu@example.org"), QStringLiteral("lena.wu@example.net"));
    const QString recent = securityAccount(QStringLiteral("omar.haddad@example.org"), QStringLiteral("13812345678"),
                                           operateDB::formatMailDate(QDateTime::currentDateTime()));

    {
        QPointer<SecurityCodeSetting> d = new SecurityCodeSetting(fresh);
        d->show();
        save(d, QStringLiteral("securitycode_setting"));
        part<QPushButton>(d, "pushButtonNext")->click();
        save(d, QStringLiteral("securitycode_setting_tip"));
        part<QLineEdit>(d, "lineEditBindingAccount")->setText(QStringLiteral("13812345678"));
        d->startResendCountdown();
        QMetaObject::invokeMethod(d, "slotSendValidationCodeTimeOut");
        save(d, QStringLiteral("securitycode_setting_countdown"));
        part<QStackedWidget>(d, "stackedWidgetSecurityCodeSetting")->setCurrentIndex(1);
        part<QLineEdit>(d, "lineEditNew")->setText(QStringLiteral("7315"));
        part<QLineEdit>(d, "lineEditNewAgain")->setText(QStringLiteral("7316"));
        part<QPushButton>(d, "pushButtonSave")->click();
        save(d, QStringLiteral("securitycode_setting_code"));
        delete d.data();
    }
    {
        QPointer<SecurityCodeSetting> d = new SecurityCodeSetting(recent);
        d->show();
        save(d, QStringLiteral("securitycode_setting_later"));
        delete d.data();
    }
    {
        QPointer<SecurityCodeInput> d = new SecurityCodeInput(fresh);
        d->show();
        save(d, QStringLiteral("securitycode_input"));
        part<QLineEdit>(d, "lineEditSecurityCode")->setText(QStringLiteral("731"));
        part<QPushButton>(d, "pushButtonSecurityCodeConfirm")->click();
        save(d, QStringLiteral("securitycode_input_tip"));
        d->enterRetrieveMode();
        save(d, QStringLiteral("securitycode_input_retrieve"));
        delete d.data();
    }
    {
        QPointer<SecurityCodeForget> d = new SecurityCodeForget(phone);
        d->show();
        save(d, QStringLiteral("securitycode_forget_phone"));
        part<QStackedWidget>(d, "stackedWidgetSecurityCodeForget")->setCurrentIndex(1);
        part<QLineEdit>(d, "lineEditNew")->setText(QStringLiteral("2468"));
        part<QLineEdit>(d, "lineEditNewAgain")->setText(QStringLiteral("2469"));
        part<QPushButton>(d, "pushButtonSave")->click();
        save(d, QStringLiteral("securitycode_forget_reset"));
        delete d.data();
    }
    {
        QPointer<SecurityCodeForget> d = new SecurityCodeForget(mail);
        d->show();
        part<QLineEdit>(d, "lineEditVerificationCode")->setText(QStringLiteral("4021"));
        part<QPushButton>(d, "pushButtonNext")->click();
        save(d, QStringLiteral("securitycode_forget_mail"));
        d->startResendCountdown();
        QMetaObject::invokeMethod(d, "slotSendValidationCodeTimeOut");
        save(d, QStringLiteral("securitycode_forget_countdown"));
        delete d.data();
    }
    {
        QPointer<SecurityCodeForget> d =
            new SecurityCodeForget(securityAccount(QStringLiteral("mira.stone@example.org"), QString()));
        d->show();
        save(d, QStringLiteral("securitycode_forget_nobind"));
        delete d.data();
    }
}

// The sign-in wizard's pages and states, and the walkthroughs' home and
// picture pages.
void loginWindows()
{
    {
        QPointer<loginDlg> d = new loginDlg;
        d->show();
        save(d, QStringLiteral("login_home"));
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageHomeEmailAddress"))->setText(QStringLiteral("mira.stone@qq.com"));
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageHomePassword"))->setText(QStringLiteral("secret"));
        save(d, QStringLiteral("login_home_tip"));
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageHomeEmailAddress"))->setText(QStringLiteral("  "));
        d->findChild<QPushButton*>(QStringLiteral("pushButtonPageHomeCreate"))->click();
        save(d, QStringLiteral("login_home_error"));
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageHomeEmailAddress"))->setText(QStringLiteral("mira.stone@gmail.com"));
        save(d, QStringLiteral("login_home_gmail"));
        d->findChild<QLineEdit*>(QStringLiteral("lineEditPageHomeEmailAddress"))->setText(QStringLiteral("mira.stone@example.org"));
        QMetaObject::invokeMethod(d, "slotPushButtonPageHomeManualSetClicked");
        QElapsedTimer clock;
        clock.start();
        while (d->isFlipping() && clock.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        save(d, QStringLiteral("login_manual"));
        d->findChild<QComboBox*>(QStringLiteral("comboBoxPageManualServerType"))->setCurrentText(QStringLiteral("IMAP"));
        d->findChild<QCheckBox*>(QStringLiteral("checkBoxPageManualReceive"))->setChecked(true);
        d->findChild<QCheckBox*>(QStringLiteral("checkBoxPageManualSend"))->setChecked(true);
        save(d, QStringLiteral("login_manual_imap_ssl"));
        delete d.data();
    }
    {
        QPointer<loginQQDlg> d = new loginQQDlg;
        d->show();
        save(d, QStringLiteral("walkthrough_qq_home"));
        d->findChild<QPushButton*>(QStringLiteral("pushButtonOpenIMAP"))->click();
        d->findChild<QPushButton*>(QStringLiteral("pushButtonPageOpenImap1Next"))->click();
        save(d, QStringLiteral("walkthrough_qq_imap2"));
        delete d.data();
    }
    {
        QPointer<loginNetEaseDlg> d = new loginNetEaseDlg;
        d->show();
        save(d, QStringLiteral("walkthrough_netease_home"));
        d->findChild<QPushButton*>(QStringLiteral("pushButtonOpenIMAP"))->click();
        for (int i = 0; i < 4; ++i)
            d->findChild<QPushButton*>(QStringLiteral("pushButtonNext"))->click();
        save(d, QStringLiteral("walkthrough_netease_code"));
        delete d.data();
    }
}

// Two accounts with signatures, and key pairs in memory so that no
// key-pair job goes out to a server.
void composeAccounts()
{
    const struct { const char* address; const char* signature; } accounts[] = {
        {"ivan.petrov@example.org", "<p>Ivan Petrov<br>Sales, Example Trading Ltd.<br>+49 30 1234 5678</p>"},
        {"anna.berg@example.org", "<p>Anna Berg</p>"},
    };
    QFile list(appDataPath + QStringLiteral("/loginAccount.txt"));
    if (!list.open(QIODevice::WriteOnly)) {
        ++failed;
        return;
    }
    for (const auto& a : accounts) {
        const QString address = QString::fromLatin1(a.address);
        list.write(QByteArray(a.address) + "\r\n");
        operateDB db;
        operateDB::releaseThreadConnection(address);
        QFile::remove(operateDB::storeFilePath(address));
        db.createAccountStore(address, false);
        db.executeSqlQueryAction(address,
                                 QStringLiteral("INSERT INTO settingInfoTable (mailaddress, signstring, enablesign) "
                                                "VALUES (?, ?, 1)"),
                                 QStringLiteral("screenshots"), {address, QString::fromUtf8(a.signature)});
        setAccountKeyData(address, {QStringLiteral("private"), QStringLiteral("public")}, {});
    }
}

// Waits until the compose window's page has answered a request, so that
// everything asked before it has been done on the page.
bool pageRoundTrip(WriteMail* w)
{
    bool answered = false;
    QMetaObject::Connection c =
        QObject::connect(w, &WriteMail::signalPlainTextAnswered, [&answered](const QString&) { answered = true; });
    w->getPlainTxt();
    QElapsedTimer clock;
    clock.start();
    while (!answered && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QObject::disconnect(c);
    // The view paints the change a moment after the page made it.
    QElapsedTimer paint;
    paint.start();
    while (paint.elapsed() < 600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return answered;
}

// The compose window's contact picker over a few contacts of the first
// compose account.
void contactPicker()
{
    composeAccounts();
    const QString account = QStringLiteral("ivan.petrov@example.org");
    const struct { const char* nick; const char* mail; } contacts[] = {
        {"\xe7\x8e\x8b\xe5\xb0\x8f\xe6\x98\x8e", "wang.xiaoming@example.org"},
        {"Anna Berg", "anna.berg@example.org"},
        {"\xe6\x9d\x8e\xe9\x9b\xb7", "li.lei@example.org"},
        {"", "office@example.org"},
    };
    operateDB db;
    int id = 0;
    for (const auto& c : contacts) {
        db.executeSqlQueryAction(account,
                                 QStringLiteral("INSERT INTO contactInfoTable (dataid, important, friendnickname, "
                                                "friendmail, usermail, portrait, friendnamepinyin) "
                                                "VALUES (?, 0, ?, ?, ?, '', '')"),
                                 QStringLiteral("screenshots"),
                                 {QString::number(++id), QString::fromUtf8(c.nick), QString::fromLatin1(c.mail), account});
    }
    QStringList result;
    QPointer<contactSelection> picker = new contactSelection(&result, nullptr);
    picker->show();
    settle();
    save(picker, QStringLiteral("contactSelection"));
    delete picker.data();
}

void composeWindow()
{
    QPointer<WriteMail> w = new WriteMail(QSqlRecord(), 0, QString(), QStringLiteral("ivan.petrov@example.org"));
    bool loaded = false;
    QObject::connect(w->editorSurface(), &EditorSurface::loadFinished, [&loaded](bool) { loaded = true; });
    w->setGeometry(20, 20, 1036, 605);
    w->show();
    QElapsedTimer clock;
    clock.start();
    while (!loaded && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!pageRoundTrip(w)) {
        std::fprintf(stderr, "the editor page did not answer\n");
        ++failed;
    }
    w->changeSign(QStringLiteral("<p>Ivan Petrov<br>Sales, Example Trading Ltd.<br>+49 30 1234 5678</p>"));
    pageRoundTrip(w);
    save(w, QStringLiteral("compose_new"));

    const QString body = language == QLatin1String("lang_EN")
                             ? QStringLiteral("<p>Dear Anna,</p><p>please find the <b>quarterly figures</b> attached. "
                                              "The totals for the second region are on page 3.</p><p>Best regards,</p>")
                         : language == QLatin1String("lang_TC")
                             ? QStringLiteral("<p>安娜您好：</p><p>附件是<b>季度數字</b>，第二區的總數在第 3 頁。</p><p>此致</p>")
                             : QStringLiteral("<p>安娜您好：</p><p>附件是<b>季度数字</b>，第二区的总数在第 3 页。</p><p>此致</p>");
    w->setContent(body + QStringLiteral("<div id=\"signString\"><p>Ivan Petrov<br>Sales</p></div>"));
    part<QLineEdit>(w, "lineEditNewMessageSubject")->setText(QStringLiteral("Q3 figures"));
    part<QCheckBox>(w, "checkBoxNewMessageBurn")->setChecked(true);
    // Recipients as chips, and two attachments.
    w->addReceiverAddresses(QStringLiteral("Anna Berg<anna@example.org>;li.lei@example.org"));
    w->addCCAddresses(QStringLiteral("\u738b\u5c0f\u660e<wang.xiaoming@example.cn>"));
    const QString files = appDataPath + QStringLiteral("/tmp/shots");
    QDir().mkpath(files);
    QStringList attached;
    for (const char* name : {"Q3 figures.xlsx", "Report 2026.pdf"}) {
        QFile f(files + QLatin1Char('/') + QLatin1String(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(48 * 1024, 'x'));
        attached << f.fileName();
    }
    w->addAttachments(attached);
    pageRoundTrip(w);
    save(w, QStringLiteral("compose_content"));
    delete w.data();
}

// A conversation of three mails in the conversation view, its page as the
// program generates it.
void conversationView()
{
    const QString account = QStringLiteral("ivan.petrov@example.org");
    const QString emd = appDataPath + QStringLiteral("/template/emd");
    QDir().mkpath(emd);
    for (const char* name : {"dataSource.js", "mainSource.js", "detailedSource.html"}) {
        QFile::remove(emd + '/' + QLatin1String(name));
        QFile::copy(installPath(QStringLiteral("template/emd/") + QLatin1String(name)), emd + '/' + QLatin1String(name));
    }
    const bool en = language == QLatin1String("lang_EN");
    const struct {
        const char* id;
        const char* date;
        const char* nick;
        const char* from;
        QString body;
    } mails[] = {
        {"INBOX-uid-71", "2024-03-11(Mon) 09:12:40", "Anna Berg", "Anna Berg <anna.berg@example.com>",
         en ? QStringLiteral("<p>Hi Ivan,</p><p>could you send me the <b>Q3 figures</b> before Thursday?</p><p>Anna</p>")
            : QStringLiteral("<p>伊万你好：</p><p>周四之前能把<b>第三季度数字</b>发给我吗？</p><p>安娜</p>")},
        {"INBOX-uid-72", "2024-03-11(Mon) 14:03:05", "Ivan Petrov", "Ivan Petrov <ivan.petrov@example.org>",
         en ? QStringLiteral("<p>Hello Anna,</p><p>they are attached. Region two is on page 3.</p><p>Ivan</p>")
            : QStringLiteral("<p>安娜你好：</p><p>已附上，第二区在第 3 页。</p><p>伊万</p>")},
        {"INBOX-uid-73", "2024-03-12(Tue) 08:47:19", "Anna Berg", "Anna Berg <anna.berg@example.com>",
         en ? QStringLiteral("<p>Thanks, that is all I needed.</p>") : QStringLiteral("<p>谢谢，正是我需要的。</p>")},
    };
    operateDB db;
    QStringList ids;
    for (const auto& m : mails) {
        ids << QString::fromLatin1(m.id);
        db.executeSqlQueryAction(account,
                                 QStringLiteral("INSERT OR REPLACE INTO mailInfoTable (mailid, date, subject, sendernick, "
                                                "sendercomplete, receiver, content, textplain, boxtype, readflag, size) "
                                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'INBOX', 1, '8 KB')"),
                                 QStringLiteral("screenshots"),
                                 {QString::fromLatin1(m.id), QString::fromLatin1(m.date),
                                  en ? QStringLiteral("Q3 figures") : QStringLiteral("第三季度数字"),
                                  QString::fromUtf8(m.nick), QString::fromUtf8(m.from),
                                  // Each mail goes to the other one of the two.
                                  QString::fromUtf8(m.from).startsWith(QLatin1String("Ivan"))
                                      ? QStringLiteral("Anna Berg <anna.berg@example.com>")
                                      : QStringLiteral("Ivan Petrov <ivan.petrov@example.org>"),
                                  m.body, QString()});
    }
    QPointer<MailChatForm> view = new MailChatForm;
    view->setGeometry(20, 20, 760, 700);
    view->show();
    view->loadMailConversation(account, ids);
    QElapsedTimer clock;
    clock.start();
    while (view->webView()->page()->title() != QLatin1String("conversation-ready") && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (view->webView()->page()->title() != QLatin1String("conversation-ready")) {
        std::fprintf(stderr, "the conversation page did not load\n");
        ++failed;
    }
    QElapsedTimer paint;
    paint.start();
    while (paint.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    save(view, QStringLiteral("conversation_view"));
    delete view.data();
}

// --- stationery: begin
// Papers drawn here and handed over at once, no network.
class DrawnPapers : public PaperSource
{
public:
    void start() override
    {
        const QColor tints[] = {QColor(0xf6, 0xe7, 0xc8), QColor(0xdd, 0xee, 0xf8), QColor(0xe6, 0xf2, 0xdc),
                                QColor(0xf8, 0xe0, 0xe6), QColor(0xec, 0xe6, 0xf6)};
        for (int i = 0; i < 5; ++i) {
            QImage image(100, 100, QImage::Format_ARGB32);
            image.fill(tints[i]);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(tints[i].darker(118), 1.5));
            for (int y = 18; y < 100; y += 12)   // ruled lines
                p.drawLine(8, y, 92, y);
            p.setPen(Qt::NoPen);
            p.setBrush(tints[i].darker(135));
            switch (i % 3) {
            case 0: p.drawEllipse(QPointF(78, 20), 11, 11); break;
            case 1: p.drawRect(QRectF(10, 80, 80, 12)); break;
            default: p.drawPolygon(QPolygonF({QPointF(70, 8), QPointF(92, 8), QPointF(92, 30)})); break;
            }
            p.end();
            emit paperArrived(i, QStringLiteral("paper-%1").arg(i), image);
        }
        emit finished();
    }
};

void stationeryPicker()
{
    QPointer<WrittingPaper> picker = new WrittingPaper(new DrawnPapers, nullptr);
    picker->show();
    settle();
    // One tile chosen, so its mark shows.
    picker->slotsRecvWhichClicked(QStringLiteral("paper-1"));
    save(picker, QStringLiteral("stationery_picker"));
    delete picker.data();
}
// --- stationery: end
// --- viewer: begin
// The single-mail window on a mail of the conversation above, and the
// picture preview with two pictures of a mail.
void viewerWindows()
{
    const QString account = QStringLiteral("ivan.petrov@example.org");
    QPointer<ViewMail> viewer = new ViewMail({QStringLiteral("INBOX-uid-72")}, account, QStringLiteral("INBOX"));
    viewer->setGeometry(20, 20, 900, 620);
    viewer->show();
    auto* pane = qobject_cast<MailChatForm*>(viewer->conversationPane());
    QElapsedTimer clock;
    clock.start();
    while (pane && pane->webView()->page()->title() != QLatin1String("conversation-ready") && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!pane || pane->webView()->page()->title() != QLatin1String("conversation-ready")) {
        std::fprintf(stderr, "the viewer's conversation did not load\n");
        ++failed;
    }
    clock.start();
    while (clock.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    save(viewer, QStringLiteral("viewer_mail"));
    delete viewer.data();

    // Two pictures drawn here: a landscape and a bar chart.
    const QString folder = appDataPath + QStringLiteral("/Download");
    QDir().mkpath(folder);
    QImage landscape(640, 400, QImage::Format_RGB32);
    {
        QPainter p(&landscape);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, 400);
        sky.setColorAt(0, QColor(0x7e, 0xb6, 0xe8));
        sky.setColorAt(1, QColor(0xd8, 0xec, 0xf8));
        p.fillRect(landscape.rect(), sky);
        p.setBrush(QColor(0xf5, 0xc2, 0x42));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(500, 90), 42, 42);
        p.setBrush(QColor(0x4e, 0x8a, 0x4c));
        p.drawPolygon(QPolygonF({QPointF(0, 400), QPointF(220, 170), QPointF(430, 400)}));
        p.setBrush(QColor(0x3a, 0x6e, 0x3d));
        p.drawPolygon(QPolygonF({QPointF(260, 400), QPointF(470, 210), QPointF(640, 330), QPointF(640, 400)}));
    }
    QImage chart(480, 320, QImage::Format_RGB32);
    {
        chart.fill(Qt::white);
        QPainter p(&chart);
        const int bars[] = {120, 180, 150, 240};
        for (int i = 0; i < 4; ++i)
            p.fillRect(60 + i * 100, 280 - bars[i], 60, bars[i], QColor(0x48, 0x74, 0xce));
        p.setPen(QColor(0x66, 0x66, 0x66));
        p.drawLine(40, 280, 460, 280);
    }
    const QString first = folder + QStringLiteral("/5f1c0a9e2b7d4c31-a-harbour view.png");
    const QString second = folder + QStringLiteral("/a93e07c5d2f84b16-a-Q3 chart.png");
    landscape.save(first, "PNG");
    chart.save(second, "PNG");
    QPointer<AttachmentDisplay> preview = new AttachmentDisplay({first, second}, first);
    preview->resize(882, 579);
    preview->show();
    clock.start();
    bool drawn = false;
    while (!drawn && clock.elapsed() < 30000) {
        bool answered = false;
        preview->webView()->page()->runJavaScript(
            QStringLiteral("document.images.length && document.images[0].complete && document.images[0].naturalWidth > 0"),
            [&](const QVariant& v) {
                drawn = v.toBool();
                answered = true;
            });
        while (!answered && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!drawn) {
        std::fprintf(stderr, "the preview's picture did not load\n");
        ++failed;
    }
    clock.start();
    while (clock.elapsed() < 800)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    save(preview, QStringLiteral("attachment_preview"));
    delete preview.data();
}
// --- viewer: end
// --- conversation quick reply: begin
// A received mail with its attachments and the quick-reply bar under it,
// after an earlier mail already answered with a quick reply.
void conversationQuickReply()
{
    const QString account = QStringLiteral("ivan.petrov@example.org");
    const bool en = language == QLatin1String("lang_EN");
    const QString download = appDataPath + QStringLiteral("/Download");
    QDir().mkpath(download);
    QStringList files;
    for (const char* name : {"Q3 figures.xlsx", "region-two.png", "notes.txt"}) {
        const QString path = download + QStringLiteral("/0123456789abcdef-a-") + QLatin1String(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(4096 + 1500 * files.size(), 'x'));
        files << path;
    }
    operateDB db;
    const QString sql = QStringLiteral(
        "INSERT OR REPLACE INTO mailInfoTable (mailid, date, subject, sendernick, sendercomplete, receiver, content, "
        "textplain, boxtype, readflag, size, attachment, quickreplycontent) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, '', 'INBOX', 1, ?, ?, ?)");
    db.executeSqlQueryAction(account, sql, QStringLiteral("screenshots"),
                             {QStringLiteral("INBOX-uid-81"), QStringLiteral("2024-03-13(Wed) 10:02:11"),
                              en ? QStringLiteral("Figures for region two") : QStringLiteral("第二区数字"),
                              QStringLiteral("Lena Wu"), QStringLiteral("Lena Wu <lena.wu@example.net>"),
                              QStringLiteral("Ivan Petrov <ivan.petrov@example.org>"),
                              en ? QStringLiteral("<p>Ivan, are the region two figures final?</p>")
                                 : QStringLiteral("<p>伊万，第二区的数字是最终版吗？</p>"),
                              QStringLiteral("3 KB"), QString(), QStringLiteral("Thanks")});
    db.executeSqlQueryAction(account, sql, QStringLiteral("screenshots"),
                             {QStringLiteral("INBOX-uid-82"), QStringLiteral("2024-03-14(Thu) 16:45:03"),
                              en ? QStringLiteral("Figures for region two") : QStringLiteral("第二区数字"),
                              QStringLiteral("Lena Wu"), QStringLiteral("Lena Wu <lena.wu@example.net>"),
                              QStringLiteral("Ivan Petrov <ivan.petrov@example.org>"),
                              en ? QStringLiteral("<p>Here is the sheet with the map and my notes.</p><p>Lena</p>")
                                 : QStringLiteral("<p>附上表格、地图和我的笔记。</p><p>莉娜</p>"),
                              QStringLiteral("16 KB"), files.join(QStringLiteral("\r\n")), QString()});
    QPointer<MailChatForm> view = new MailChatForm;
    view->setGeometry(20, 20, 760, 720);
    view->show();
    view->loadMailConversation(account, {QStringLiteral("INBOX-uid-81"), QStringLiteral("INBOX-uid-82")});
    QElapsedTimer clock;
    clock.start();
    while (view->webView()->page()->title() != QLatin1String("conversation-ready") && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (view->webView()->page()->title() != QLatin1String("conversation-ready")) {
        std::fprintf(stderr, "the quick-reply conversation did not load\n");
        ++failed;
    }
    QElapsedTimer paint;
    paint.start();
    while (paint.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The newest mail with its bar at the bottom of the page.
    view->webView()->page()->runJavaScript(QStringLiteral("window.scrollTo(0, document.body.scrollHeight);"));
    paint.restart();
    while (paint.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    save(view, QStringLiteral("conversation_quickreply"));
    delete view.data();
}
// --- conversation quick reply: end

} // namespace

// --- cloud: begin
#include "mail/BigAttachmentWarnDlg.h"
#include "mail/FileTransferProgress.h"

// The big-attachment warning and the upload progress, at its start (plain
// and encrypted) and while it runs.
static void bigAttachmentDialogs()
{
    QPointer<BigAttachmentWarnDlg> warning = new BigAttachmentWarnDlg;
    warning->show();
    save(warning, QStringLiteral("bigattachment_warning"));
    delete warning.data();
    for (int encrypted = 0; encrypted < 2; ++encrypted) {
        QPointer<FileTransferProgress> progress = new FileTransferProgress(encrypted != 0, QStringLiteral("job"));
        progress->show();
        save(progress, encrypted ? QStringLiteral("bigattachment_progress_encrypted")
                                 : QStringLiteral("bigattachment_progress"));
        if (encrypted) {
            progress->slotUpdateTotalProgress(64);
            save(progress, QStringLiteral("bigattachment_progress_run"));
        }
        delete progress.data();
    }
}
// --- cloud: end
// --- insert and capture: begin
#include "mail/HyperlinkInput.h"
#include "mail/TransparentWindow.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

void hyperlinkDialog()
{
    QPointer<HyperlinkInput> d = new HyperlinkInput(nullptr);
    d->show();
    d->findChild<QLineEdit*>(QStringLiteral("lineEditHyperlink"))
        ->setText(QStringLiteral("https://www.example.org/q3-figures"));
    save(d, QStringLiteral("hyperlink_dialog"));
    delete d.data();
}

// A made-up desktop for the overlay to show: two windows on a gradient.
QPixmap captureDesktop(const QSize& size)
{
    QPixmap desktop(size);
    QPainter p(&desktop);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(40, 90, 160));
    sky.setColorAt(1, QColor(120, 170, 210));
    p.fillRect(desktop.rect(), sky);
    const struct { QRect frame; QColor colour; } windows[] = {
        {QRect(60, 50, 420, 300), QColor(250, 250, 250)},
        {QRect(330, 220, 400, 300), QColor(236, 242, 248)},
    };
    for (const auto& w : windows) {
        p.fillRect(w.frame, w.colour);
        p.fillRect(QRect(w.frame.topLeft(), QSize(w.frame.width(), 28)), QColor(45, 81, 152));
        p.setPen(QColor(120, 120, 120));
        for (int line = 0; line < 8; ++line)
            p.drawLine(w.frame.left() + 20, w.frame.top() + 60 + line * 26, w.frame.right() - 40 - (line % 3) * 50,
                       w.frame.top() + 60 + line * 26);
    }
    return desktop;
}

void captureOverlay()
{
    QPointer<TransparentWindow> overlay = new TransparentWindow(nullptr);
    overlay->setScreenPicture(captureDesktop(overlay->screen()->geometry().size()));
    overlay->setWindowFlags(Qt::FramelessWindowHint);
    overlay->showFullScreen();
    save(overlay, QStringLiteral("capture_overlay"));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(180, 140), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overlay, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(560, 400), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overlay, &move);
    save(overlay, QStringLiteral("capture_overlay_selecting"));
    delete overlay.data();
}

} // namespace
// --- insert and capture: end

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
            // --- conversation quick reply: begin
            conversationQuickReply();
            // --- conversation quick reply: end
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
            // --- insert and capture: begin
            hyperlinkDialog();
            captureOverlay();
            // --- insert and capture: end
        }
        QApplication::removeTranslator(&translator);
    }
    std::fprintf(stderr, "%d pictures written, %d failed\n", written, failed);
    return failed ? 1 : 0;
}
