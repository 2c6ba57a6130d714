<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>loginDlg</name>
    <message>
        <source>Create</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Manual setup</translation>
    </message>
    <message>
        <source>Input error, please input again</source>
        <translation>Input error, please input again</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>Help？</source>
        <translation>Help?</translation>
    </message>
    <message>
        <source>SMTP Server：</source>
        <translation>SMTP server:</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>Password：</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Port：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Server Type：</source>
        <translation>Server type:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>POP Server：</source>
        <translation>POP server:</translation>
    </message>
    <message>
        <source>E-Mail account：</source>
        <translation>E-mail account:</translation>
    </message>
    <message>
        <source>New Account</source>
        <translation>New account</translation>
    </message>
    <message>
        <source>loginDlg_title</source>
        <comment>loginDlgTitle</comment>
        <translation>Add a mail account</translation>
    </message>
    <message>
        <source>loginDlg_pageHomeEmail</source>
        <comment>loginDlgPageHomeEmail</comment>
        <translation>E-mail address</translation>
    </message>
    <message>
        <source>loginDlg_pageHomePassword</source>
        <comment>loginDlgPageHomePassword</comment>
        <translation>Password</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_inputError</source>
        <comment>loginDlgWrongTipInputError</comment>
        <translation>Input error, please input again</translation>
    </message>
    <message>
        <source>loginDlg_labelPopServer</source>
        <comment>loginDlgLabelPopServer</comment>
        <translation>POP server:</translation>
    </message>
    <message>
        <source>loginDlg_labelImapServer</source>
        <comment>loginDlgLabelImapServer</comment>
        <translation>IMAP server:</translation>
    </message>
    <message>
        <source>loginDlg_loginTipForGmail</source>
        <comment>loginDlgLoginTipForGmail</comment>
        <translation>Gmail accounts sign in on Google's page;/nno password is typed here.</translation>
    </message>
    <message>
        <source>loginDlg_loginTipForQQ</source>
        <comment>loginDlgLoginTipForQQ</comment>
        <translation>Switch on IMAP in the QQ mail settings;/nsign in with the authorisation code.</translation>
    </message>
    <message>
        <source>loginDlg_loginTipForNetease</source>
        <comment>loginDlgLoginTipForNetease</comment>
        <translation>Switch on IMAP in the NetEase mail settings;/nsign in with the authorisation code.</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_emptyPassword</source>
        <comment>loginDlgWrongTipEmptyPassword</comment>
        <translation>Please enter the password</translation>
    </message>
    <message>
        <source>msg_title_tip</source>
        <comment>msgTitleTip</comment>
        <translation>Tip</translation>
    </message>
    <message>
        <source>msg_content_repeatAccount</source>
        <comment>msgContentRepeatAccount</comment>
        <translation>This account has already been added.</translation>
    </message>
    <message>
        <source>msg_title_confirm</source>
        <comment>msgTitleConfirm</comment>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>loginDlg_plainConsent</source>
        <comment>loginDlgPlainConsent</comment>
        <translation>This server offers no encryption. Your password and your mail would travel unencrypted and could be read on the way. Sign in without encryption anyway?</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_plainRefused</source>
        <comment>loginDlgWrongTipPlainRefused</comment>
        <translation>Not signed in: the server offers no encryption</translation>
    </message>
    <message>
        <source>msg_content_logginFailed</source>
        <comment>msgContentLogginFailed</comment>
        <translation>Sign-in failed, check the address and password</translation>
    </message>
    <message>
        <source>mail_signString</source>
        <comment>mailSignString</comment>
        <translation>Sent with Tavix</translation>
    </message>
    <message>
        <source>msg_content_quitConfirm</source>
        <comment>msgContentQuitConfirm</comment>
        <translation>Leave without adding the account?</translation>
    </message>
    <message>
        <source>loginDlg_createFailed</source>
        <comment>loginDlgCreateFailed</comment>
        <translation>The account could not be saved on this computer. Nothing was added; please try again.</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_hostNotFound</source>
        <comment>loginDlgWrongTipHostNotFound</comment>
        <translation>The server %1 was not found. Check its name.</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_unreachable</source>
        <comment>loginDlgWrongTipUnreachable</comment>
        <translation>The server %1 cannot be reached on port %2. Check the port and the network.</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_certificate</source>
        <comment>loginDlgWrongTipCertificate</comment>
        <translation>The certificate of %1 is not trusted. The installation can name an extra CA to trust (installation.ini).</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_tlsFailed</source>
        <comment>loginDlgWrongTipTlsFailed</comment>
        <translation>No secure connection to %1 on port %2. Check the port and the SSL box.</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_loginRefused</source>
        <comment>loginDlgWrongTipLoginRefused</comment>
        <translation>The server refused the user name or password.</translation>
    </message>
</context>
<context>
    <name>loginQQDlg</name>
    <message>
        <source>Open IMAP service</source>
        <translation>Switch on IMAP</translation>
    </message>
    <message>
        <source>Input Again</source>
        <translation>Enter again</translation>
    </message>
    <message>
        <source>open IMAP</source>
        <translation>Switch on IMAP</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>QQ login failed</source>
        <translation>Signing in to QQ mail failed</translation>
    </message>
    <message>
        <source>QQ close IMAP default</source>
        <translation>QQ mail keeps IMAP switched off by default,</translation>
    </message>
    <message>
        <source>cannot login on client</source>
        <translation>so a mail program cannot sign in yet.</translation>
    </message>
    <message>
        <source>QQ security center</source>
        <translation>Security centre lock</translation>
    </message>
    <message>
        <source>close QQ security center lock</source>
        <translation>Switch off the security centre lock</translation>
    </message>
    <message>
        <source>loginQQDlg_title</source>
        <comment>loginQQDlgTitle</comment>
        <translation>QQ mail sign-in help</translation>
    </message>
</context>
<context>
    <name>loginNetEaseDlg</name>
    <message>
        <source>Open IMAP service</source>
        <translation>Switch on IMAP</translation>
    </message>
    <message>
        <source>Input Again</source>
        <translation>Enter again</translation>
    </message>
    <message>
        <source>open IMAP</source>
        <translation>Switch on IMAP</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>NetEase login failed</source>
        <translation>Signing in to NetEase mail failed</translation>
    </message>
    <message>
        <source>NetEase need IMAP and authcode</source>
        <translation>NetEase mail needs IMAP switched on</translation>
    </message>
    <message>
        <source>login by AuthCode</source>
        <translation>and a sign-in with the authorisation code.</translation>
    </message>
    <message>
        <source>loginNetEaseDlg_title</source>
        <comment>loginNetEaseDlgTitle</comment>
        <translation>NetEase mail sign-in help</translation>
    </message>
</context>
</TS>
