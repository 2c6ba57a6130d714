#pragma once
// The sign-in wizard: tests a POP3 or IMAP account (or signs a Gmail
// account in through Google) and creates it.
//
// loginDlg.cpp         the window: pages, card flip, completer, tips,
//                      dragging, help, context menus
// loginDlg_fields.cpp  the manual page's port fields, the server-type
//                      drop-down's place, the error tips' wrapping and the
//                      words of each login-test failure
// loginDlg_create.cpp  the logic: input checks, the login tests and the
//                      consent to a connection without TLS, the Gmail
//                      route, account creation and the token upload

#include "login/loginSettings.h"
#include "public/getUserAccountInfo.h"
#include "public/operateDB.h"

#include <QDialog>
#include <QHash>
#include <QPoint>
#include <QPointer>

class QCompleter;
class QMovie;
class QStandardItemModel;
class QToolButton;
class ThreadPublic;

namespace Ui {
class loginDlg;
}

struct userAccountSetting
{
    QString mailtype;
    QString mailaddress;
    QString password;      // sealed
    QString recserver;
    bool recssl = false;
    QString recport;
    QString sendserver;
    bool sendssl = false;
    QString sendport;
    bool settime = true;
    int interval = 15;
    bool enablesign = true;
    QString signstring;
    bool allowplain = false;   // the user's consent to a connection without TLS
};

struct gmailAccountSetting
{
    QString mailaddress;
    QString accesstoken;    // sealed
    QString refreshtoken;   // sealed
    bool settime = true;
    int interval = 15;
    QString bindingaccount;
    bool havesetseccode = false;
    QString securitytimes = QStringLiteral("5");
    bool enablesign = true;
    QString signstring;
};

class loginDlg : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(int rotateValue READ rotateValue WRITE setRotateValue)

public:
    explicit loginDlg(QWidget* parent = nullptr);
    ~loginDlg() override;

    int rotateValue() const { return m_rotateValue; }
    void setRotateValue(int value) { m_rotateValue = value; }
    bool isFlipping() const { return m_flipping; }

    // The Gmail refresh-token uploads still running; waits up to timeoutMs
    // for them (the program's end and tests).
    static bool waitForTokenUploads(int timeoutMs);
    // Attempts of one upload (the first one and its retries).
    static constexpr int tokenUploadAttempts = 3;

    // A port as the manual page takes it: 1 to 65535, digits only, no
    // leading zero.
    static bool isPortText(const QString& text);

public slots:
    void done(int result) override;

    void slotPushButtonPageHomeCreateClicked();
    void slotPushButtonPageManualCreateClicked();
    void slotComboBoxPageManualServerTypeCurrentTextChanged(QString text);
    void slotCheckBoxPageManualReceiveClicked(bool checked);
    void slotCheckBoxPageManualSendClicked(bool checked);
    void slotLoginAuthOver(QString account, QString result, bool trySsl, bool tlsUsed);
    void slotGetRefreshToken(QString accessToken, QString refreshToken);
    void slotPushButtonHomeCloseClicked();
    void slotPushButtonPageManualCancelClicked();

    void slotPushButtonHelpClicked();
    void slotPushButtonPageHomeManualSetClicked();
    void slotPushButtonPageManualAutoClicked();
    void slotOnEmailChoosed(const QString& text);
    void slotLineEditPageHomeEmailAddressTextChanged(const QString& text);
    void slotLineEditCustomContextMenuRequested(QPoint pos);
    void slotOnRotateFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Places the server-type drop-down under its box whenever it opens.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TestLoginWizard;

    // One login test in flight: which page, which step of the automatic
    // page's ladder (implicit TLS, then STARTTLS required, then plain after
    // consent), and what the user typed.
    enum class Step { Tls, StartTls, Plain, Manual };
    struct Attempt
    {
        bool fromAutomaticPage = true;
        Step step = Step::Tls;
        QString account, password, server, port;
        bool allowPlain = false;
    };

    void initWidgets();
    void initConnections();
    void initPageHome();
    void initPageManual();
    void initPortFields();
    void fitManualLabels();
    void placeServerTypePopup(QWidget* popup);
    void startFlip();
    void updateCompleterModel(const QString& text);
    void updateLoginTip(const QString& text);

    void processAutoPageLogin(const QString& address, const QString& password);
    void processManualPageLogin(QString account, QString password, QString server, QString port);
    void startLoginTest(const Attempt& attempt);
    // The walkthrough of the provider, or the page's tip saying why the
    // test failed (result: the worker's failure text).
    void handleLoginFailure(const Attempt& attempt, const QString& result);
    QString loginFailureTip(const Attempt& attempt, const QString& result) const;
    bool askForPlainConsent(const QString& account);
    void setPageIdle(bool automaticPage);
    // The page's error tip with the text, wrapped so that it shows whole
    // (invokable: the screenshot scenes show every tip).
    Q_INVOKABLE void showPageTip(bool automaticPage, const QString& text);
    bool isAccountAlreadyAdded(const QString& address);
    void startGmailAuthorization(const QString& address, bool fromAutomaticPage);
    void fillAccountSettingFromHomePage(userAccountSetting& record, const Attempt& attempt, bool overTls);
    void fillAccountSettingFromManualPage(userAccountSetting& record, const Attempt& attempt);
    void fillGmailAccountSetting(gmailAccountSetting& record, const QString& address);
    bool appendLineToDataFile(const QString& fileName, const QString& line);
    bool addSqliteConnection(const QString& address);
    bool saveSystemSettingsAccountSet(const userAccountSetting& record);
    bool saveGmailSystemSettingsAccountSet(const gmailAccountSetting& record);
    // Store, tables, settings row, list line; all or nothing.
    bool createAccount(const QString& address, bool gmail, const userAccountSetting* mail,
                       const gmailAccountSetting* gmailRecord);
    void tellCreationFailed();
    void startTokenUpload(const QString& address, const QString& refreshToken);

    Ui::loginDlg* ui;
    const LoginSettings& m_settings;
    getUserAccountInfo m_util;
    operateDB m_store;
    QStandardItemModel* m_completerModel = nullptr;
    QCompleter* m_completer = nullptr;
    QMovie* m_homeMovie = nullptr;
    QMovie* m_manualMovie = nullptr;
    QHash<ThreadPublic*, Attempt> m_attempts;
    QString m_accessToken, m_refreshToken;
    QPointer<QDialog> m_lastMessageBox;
    bool m_closed = false;
    bool m_flipping = false;
    int m_rotateValue = 0;
    QPoint m_lastMouse;
};
