<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>loginDlg</name>
    <message>
        <source>Create</source>
        <translation>创建</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>手动设置</translation>
    </message>
    <message>
        <source>Input error, please input again</source>
        <translation>输入有误，请重新输入</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Help？</source>
        <translation>帮助？</translation>
    </message>
    <message>
        <source>SMTP Server：</source>
        <translation>SMTP 服务器：</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>自动设置</translation>
    </message>
    <message>
        <source>Password：</source>
        <translation>密码：</translation>
    </message>
    <message>
        <source>Port：</source>
        <translation>端口：</translation>
    </message>
    <message>
        <source>Server Type：</source>
        <translation>服务器类型：</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>POP Server：</source>
        <translation>POP 服务器：</translation>
    </message>
    <message>
        <source>E-Mail account：</source>
        <translation>邮箱账号：</translation>
    </message>
    <message>
        <source>New Account</source>
        <translation>新建账号</translation>
    </message>
    <message>
        <source>loginDlg_title</source>
        <comment>loginDlgTitle</comment>
        <translation>添加邮箱账号</translation>
    </message>
    <message>
        <source>loginDlg_pageHomeEmail</source>
        <comment>loginDlgPageHomeEmail</comment>
        <translation>邮箱地址</translation>
    </message>
    <message>
        <source>loginDlg_pageHomePassword</source>
        <comment>loginDlgPageHomePassword</comment>
        <translation>密码</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_inputError</source>
        <comment>loginDlgWrongTipInputError</comment>
        <translation>输入有误，请重新输入</translation>
    </message>
    <message>
        <source>loginDlg_labelPopServer</source>
        <comment>loginDlgLabelPopServer</comment>
        <translation>POP 服务器：</translation>
    </message>
    <message>
        <source>loginDlg_labelImapServer</source>
        <comment>loginDlgLabelImapServer</comment>
        <translation>IMAP 服务器：</translation>
    </message>
    <message>
        <source>loginDlg_loginTipForGmail</source>
        <comment>loginDlgLoginTipForGmail</comment>
        <translation>Gmail 账号在 Google 页面登录，/n此处无需输入密码。</translation>
    </message>
    <message>
        <source>loginDlg_loginTipForQQ</source>
        <comment>loginDlgLoginTipForQQ</comment>
        <translation>请先在 QQ 邮箱设置中开启 IMAP，/n并使用授权码登录。</translation>
    </message>
    <message>
        <source>loginDlg_loginTipForNetease</source>
        <comment>loginDlgLoginTipForNetease</comment>
        <translation>请先在网易邮箱设置中开启 IMAP，/n并使用授权码登录。</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_emptyPassword</source>
        <comment>loginDlgWrongTipEmptyPassword</comment>
        <translation>请输入密码</translation>
    </message>
    <message>
        <source>msg_title_tip</source>
        <comment>msgTitleTip</comment>
        <translation>提示</translation>
    </message>
    <message>
        <source>msg_content_repeatAccount</source>
        <comment>msgContentRepeatAccount</comment>
        <translation>该账号已经添加过了。</translation>
    </message>
    <message>
        <source>msg_title_confirm</source>
        <comment>msgTitleConfirm</comment>
        <translation>确认</translation>
    </message>
    <message>
        <source>loginDlg_plainConsent</source>
        <comment>loginDlgPlainConsent</comment>
        <translation>该服务器不支持加密。您的密码和邮件将以明文传输，途中可能被他人读取。仍要不加密登录吗？</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_plainRefused</source>
        <comment>loginDlgWrongTipPlainRefused</comment>
        <translation>未登录：服务器不支持加密</translation>
    </message>
    <message>
        <source>msg_content_logginFailed</source>
        <comment>msgContentLogginFailed</comment>
        <translation>登录失败，请检查账号和密码</translation>
    </message>
    <message>
        <source>mail_signString</source>
        <comment>mailSignString</comment>
        <translation>发自 Tavix</translation>
    </message>
    <message>
        <source>msg_content_quitConfirm</source>
        <comment>msgContentQuitConfirm</comment>
        <translation>确定不添加账号就退出吗？</translation>
    </message>
    <message>
        <source>loginDlg_createFailed</source>
        <comment>loginDlgCreateFailed</comment>
        <translation>无法在本机保存该账号，未添加任何内容，请重试。</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_hostNotFound</source>
        <comment>loginDlgWrongTipHostNotFound</comment>
        <translation>找不到服务器 %1，请检查服务器名称。</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_unreachable</source>
        <comment>loginDlgWrongTipUnreachable</comment>
        <translation>无法连接服务器 %1 的端口 %2，请检查端口和网络。</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_certificate</source>
        <comment>loginDlgWrongTipCertificate</comment>
        <translation>服务器 %1 的证书不受信任。安装设置（installation.ini）可以指定额外信任的 CA。</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_tlsFailed</source>
        <comment>loginDlgWrongTipTlsFailed</comment>
        <translation>无法在端口 %2 上与 %1 建立加密连接，请检查端口和 SSL 选项。</translation>
    </message>
    <message>
        <source>loginDlg_wrongTip_loginRefused</source>
        <comment>loginDlgWrongTipLoginRefused</comment>
        <translation>服务器拒绝了用户名或密码。</translation>
    </message>
</context>
<context>
    <name>loginQQDlg</name>
    <message>
        <source>Open IMAP service</source>
        <translation>开启 IMAP 服务</translation>
    </message>
    <message>
        <source>Input Again</source>
        <translation>重新输入</translation>
    </message>
    <message>
        <source>open IMAP</source>
        <translation>开启 IMAP</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>QQ login failed</source>
        <translation>QQ 邮箱登录失败</translation>
    </message>
    <message>
        <source>QQ close IMAP default</source>
        <translation>QQ 邮箱默认关闭 IMAP 服务，</translation>
    </message>
    <message>
        <source>cannot login on client</source>
        <translation>因此邮件客户端暂时无法登录。</translation>
    </message>
    <message>
        <source>QQ security center</source>
        <translation>QQ 安全中心</translation>
    </message>
    <message>
        <source>close QQ security center lock</source>
        <translation>关闭 QQ 安全中心锁</translation>
    </message>
    <message>
        <source>loginQQDlg_title</source>
        <comment>loginQQDlgTitle</comment>
        <translation>QQ 邮箱登录帮助</translation>
    </message>
</context>
<context>
    <name>loginNetEaseDlg</name>
    <message>
        <source>Open IMAP service</source>
        <translation>开启 IMAP 服务</translation>
    </message>
    <message>
        <source>Input Again</source>
        <translation>重新输入</translation>
    </message>
    <message>
        <source>open IMAP</source>
        <translation>开启 IMAP</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>NetEase login failed</source>
        <translation>网易邮箱登录失败</translation>
    </message>
    <message>
        <source>NetEase need IMAP and authcode</source>
        <translation>网易邮箱需要开启 IMAP 服务</translation>
    </message>
    <message>
        <source>login by AuthCode</source>
        <translation>并使用授权码登录。</translation>
    </message>
    <message>
        <source>loginNetEaseDlg_title</source>
        <comment>loginNetEaseDlgTitle</comment>
        <translation>网易邮箱登录帮助</translation>
    </message>
</context>
</TS>
