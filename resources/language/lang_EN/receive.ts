<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MailInfoForm</name>
    <message>
        <source>msg_content_changeToSSL</source>
        <comment>msgContentChangeToSSL</comment>
        <translation>The mail server delivered this account's mail only over an encrypted connection (SSL). The account now receives over SSL on port %1.</translation>
    </message>
    <message>
        <source>msg_content_receiveFailed</source>
        <comment>msgContentReceiveFailed</comment>
        <translation>Receiving mail failed. Tavix tries again at the next receive; you are told again only after a successful run.</translation>
    </message>
    <message>
        <source>msg_content_receiveServerSilent</source>
        <comment>msgContentReceiveServerSilent</comment>
        <translation>The mail server did not answer for %1 seconds. Receiving is tried again later.</translation>
    </message>
    <message>
        <source>msg_content_receiveLoginData</source>
        <comment>msgContentReceiveLoginData</comment>
        <translation>Mail cannot be received: the account's password or server settings are missing. Please check the account in the settings.</translation>
    </message>
    <message>
        <source>msg_can_not_forward</source>
        <comment>msgCanNotForward</comment>
        <translation>The sender does not allow this mail to be forwarded.</translation>
    </message>
    <message>
        <source>msg_content_storeUnreadable</source>
        <comment>msgContentStoreUnreadable</comment>
        <translation>The mail store of %1 cannot be read: the file is damaged. Tavix leaves it as it is:
%2</translation>
    </message>
    <message>
        <source>folder_tree_storeUnreadable</source>
        <comment>folderTreeStoreUnreadable</comment>
        <translation>%1
cannot be read</translation>
    </message>
    <message>
        <source>msg_content_receivePasswordRefused</source>
        <comment>msgContentReceivePasswordRefused</comment>
        <translation>The server refused the password of %1. If it was changed elsewhere, enter the new one in the account's settings.</translation>
    </message>
</context>
</TS>
