<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>loginDlg</name>
    <message>
        <source>Create</source>
        <translation>建立</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>手動設定</translation>
    </message>
    <message>
        <source>Input error, please input again</source>
        <translation>輸入有誤，請重新輸入</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>登入</translation>
    </message>
    <message>
        <source>Help？</source>
        <translation>說明？</translation>
    </message>
    <message>
        <source>SMTP Server：</source>
        <translation>SMTP 伺服器：</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>自動設定</translation>
    </message>
    <message>
        <source>Password：</source>
        <translation>密碼：</translation>
    </message>
    <message>
        <source>Port：</source>
        <translation>埠號：</translation>
    </message>
    <message>
        <source>Server Type：</source>
        <translation>伺服器類型：</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>POP Server：</source>
        <translation>POP 伺服器：</translation>
    </message>
    <message>
        <source>E-Mail account：</source>
        <translation>郵箱帳號：</translation>
    </message>
    <message>
        <source>New Account</source>
        <translation>新增帳號</translation>
    </message>
    <message>
        <source>loginDlg_title</source>
        <comment>loginDlgTitle</comment>
        <translation>新增郵箱帳號</translation>
    </message>
    <message>
        <source>loginDlg_pageHomeEmail</source>
        <comment>loginDlgPageHomeEmail</comment>
        <translation>郵箱地址</translation>
    </message>
    <message>
        <source>loginDlg_pageHomePassword</source>
        <comment>loginDlgPageHomePassword</comment>
        <translation>密碼</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_inputError</source>
        <comment>loginDlgWrongTipInputError</comment>
        <translation>輸入有誤，請重新輸入</translation>
    </message>
    <message>
        <source>loginDlg_labelPopServer</source>
        <comment>loginDlgLabelPopServer</comment>
        <translation>POP 伺服器：</translation>
    </message>
    <message>
        <source>loginDlg_labelImapServer</source>
        <comment>loginDlgLabelImapServer</comment>
        <translation>IMAP 伺服器：</translation>
    </message>
    <message>
        <source>loginDlg_loginTipForGmail</source>
        <comment>loginDlgLoginTipForGmail</comment>
        <translation>Gmail 帳號在 Google 頁面登入，/n此處無需輸入密碼。</translation>
    </message>
    <message>
        <source>loginDlg_loginTipForQQ</source>
        <comment>loginDlgLoginTipForQQ</comment>
        <translation>請先在 QQ 郵箱設定中開啟 IMAP，/n並使用授權碼登入。</translation>
    </message>
    <message>
        <source>loginDlg_loginTipForNetease</source>
        <comment>loginDlgLoginTipForNetease</comment>
        <translation>請先在網易郵箱設定中開啟 IMAP，/n並使用授權碼登入。</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_emptyPassword</source>
        <comment>loginDlgWrongTipEmptyPassword</comment>
        <translation>請輸入密碼</translation>
    </message>
    <message>
        <source>msg_title_tip</source>
        <comment>msgTitleTip</comment>
        <translation>提示</translation>
    </message>
    <message>
        <source>msg_content_repeatAccount</source>
        <comment>msgContentRepeatAccount</comment>
        <translation>該帳號已經新增過了。</translation>
    </message>
    <message>
        <source>msg_title_confirm</source>
        <comment>msgTitleConfirm</comment>
        <translation>確認</translation>
    </message>
    <message>
        <source>loginDlg_plainConsent</source>
        <comment>loginDlgPlainConsent</comment>
        <translation>該伺服器不支援加密。您的密碼和郵件將以明文傳輸，途中可能被他人讀取。仍要不加密登入嗎？</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_plainRefused</source>
        <comment>loginDlgWrongTipPlainRefused</comment>
        <translation>未登入：伺服器不支援加密</translation>
    </message>
    <message>
        <source>msg_content_logginFailed</source>
        <comment>msgContentLogginFailed</comment>
        <translation>登入失敗，請檢查帳號和密碼</translation>
    </message>
    <message>
        <source>mail_signString</source>
        <comment>mailSignString</comment>
        <translation>寄自 Tavix</translation>
    </message>
    <message>
        <source>msg_content_quitConfirm</source>
        <comment>msgContentQuitConfirm</comment>
        <translation>確定不新增帳號就離開嗎？</translation>
    </message>
    <message>
        <source>loginDlg_createFailed</source>
        <comment>loginDlgCreateFailed</comment>
        <translation>無法在本機儲存該帳號，未新增任何內容，請重試。</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_hostNotFound</source>
        <comment>loginDlgWrongTipHostNotFound</comment>
        <translation>找不到伺服器 %1，請檢查伺服器名稱。</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_unreachable</source>
        <comment>loginDlgWrongTipUnreachable</comment>
        <translation>無法連線伺服器 %1 的連接埠 %2，請檢查連接埠和網路。</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_certificate</source>
        <comment>loginDlgWrongTipCertificate</comment>
        <translation>伺服器 %1 的憑證不受信任。安裝設定（installation.ini）可以指定額外信任的 CA。</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_tlsFailed</source>
        <comment>loginDlgWrongTipTlsFailed</comment>
        <translation>無法在連接埠 %2 上與 %1 建立加密連線，請檢查連接埠和 SSL 選項。</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_loginRefused</source>
        <comment>loginDlgWrongTipLoginRefused</comment>
        <translation>伺服器拒絕了使用者名稱或密碼。</translation>
    </message>
</context>
<context>
    <name>loginQQDlg</name>
    <message>
        <source>Open IMAP service</source>
        <translation>開啟 IMAP 服務</translation>
    </message>
    <message>
        <source>Input Again</source>
        <translation>重新輸入</translation>
    </message>
    <message>
        <source>open IMAP</source>
        <translation>開啟 IMAP</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>QQ login failed</source>
        <translation>QQ 郵箱登入失敗</translation>
    </message>
    <message>
        <source>QQ close IMAP default</source>
        <translation>QQ 郵箱預設關閉 IMAP 服務，</translation>
    </message>
    <message>
        <source>cannot login on client</source>
        <translation>因此郵件用戶端暫時無法登入。</translation>
    </message>
    <message>
        <source>QQ security center</source>
        <translation>QQ 安全中心</translation>
    </message>
    <message>
        <source>close QQ security center lock</source>
        <translation>關閉 QQ 安全中心鎖</translation>
    </message>
    <message>
        <source>loginQQDlg_title</source>
        <comment>loginQQDlgTitle</comment>
        <translation>QQ 郵箱登入說明</translation>
    </message>
</context>
<context>
    <name>loginNetEaseDlg</name>
    <message>
        <source>Open IMAP service</source>
        <translation>開啟 IMAP 服務</translation>
    </message>
    <message>
        <source>Input Again</source>
        <translation>重新輸入</translation>
    </message>
    <message>
        <source>open IMAP</source>
        <translation>開啟 IMAP</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>NetEase login failed</source>
        <translation>網易郵箱登入失敗</translation>
    </message>
    <message>
        <source>NetEase need IMAP and authcode</source>
        <translation>網易郵箱需要開啟 IMAP 服務</translation>
    </message>
    <message>
        <source>login by AuthCode</source>
        <translation>並使用授權碼登入。</translation>
    </message>
    <message>
        <source>loginNetEaseDlg_title</source>
        <comment>loginNetEaseDlgTitle</comment>
        <translation>網易郵箱登入說明</translation>
    </message>
</context>
</TS>
