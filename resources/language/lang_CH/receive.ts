<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>MailInfoForm</name>
    <message>
        <source>msg_content_changeToSSL</source>
        <comment>msgContentChangeToSSL</comment>
        <translation>邮件服务器只通过加密连接（SSL）提供此账户的邮件。该账户现在通过端口 %1 使用 SSL 收信。</translation>
    </message>
    <message>
        <source>msg_content_receiveFailed</source>
        <comment>msgContentReceiveFailed</comment>
        <translation>收信失败。下次收信时会再次尝试；只有在一次成功收信之后才会再次提醒您。</translation>
    </message>
    <message>
        <source>msg_content_receiveServerSilent</source>
        <comment>msgContentReceiveServerSilent</comment>
        <translation>邮件服务器 %1 秒内没有响应，本次收信已停止，下次收信时会再试。</translation>
    </message>
    <message>
        <source>msg_content_receiveLoginData</source>
        <comment>msgContentReceiveLoginData</comment>
        <translation>无法收信：该账户的密码或服务器设置缺失。请在设置中检查该账户。</translation>
    </message>
    <message>
        <source>msg_can_not_forward</source>
        <comment>msgCanNotForward</comment>
        <translation>发件人不允许转发此邮件。</translation>
    </message>
    <message>
        <source>msg_content_storeUnreadable</source>
        <comment>msgContentStoreUnreadable</comment>
        <translation>无法读取 %1 的邮件存储：文件已损坏。Tavix 不会改动该文件：
%2</translation>
    </message>
    <message>
        <source>folder_tree_storeUnreadable</source>
        <comment>folderTreeStoreUnreadable</comment>
        <translation>%1
无法读取</translation>
    </message>
    <message>
        <source>msg_content_receivePasswordRefused</source>
        <comment>msgContentReceivePasswordRefused</comment>
        <translation>服务器拒绝了 %1 的密码。如果密码已在别处更改，请在账号设置中输入新密码。</translation>
    </message>
</context>
</TS>
