<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>WriteMail</name>
    <message>
        <source>writeMail_contentEncrypt_tipTitle</source>
        <comment>writeMailContentEncryptTipTitle</comment>
        <translation>This mail is encrypted</translation>
    </message>
    <message>
        <source>writeMail_contentBurn_tipContent</source>
        <comment>writeMailContentBurnTipContent</comment>
        <translation>This mail is encrypted and will be destroyed after reading.!@#Install the client to open it: %1</translation>
    </message>
    <message>
        <source>writeMail_content_clickDownload</source>
        <comment>writeMailContentClickDownload</comment>
        <translation>download the client</translation>
    </message>
    <message>
        <source>writeMail_contentEncrypt_tipContent</source>
        <comment>writeMailContentEncryptTipContent</comment>
        <translation>This mail is encrypted.!@#Open it with the client, or read it online: %1</translation>
    </message>
    <message>
        <source>writeMail_content_decodeOnline</source>
        <comment>writeMailContentDecodeOnline</comment>
        <translation>read online</translation>
    </message>
    <message>
        <source>msg_content_noKey</source>
        <comment>msgContentNoKey</comment>
        <translation>The encryption keys of this account are not loaded yet. Please try again in a moment.</translation>
    </message>
    <message>
        <source>msg_content_rsaEncryptFailed</source>
        <comment>msgContentRsaEncryptFailed</comment>
        <translation>The mail could not be encrypted.</translation>
    </message>
    <message>
        <source>msg_content_sendBuildFailed</source>
        <comment>msgContentSendBuildFailed</comment>
        <translation>The mail was not sent: %1</translation>
    </message>
    <message>
        <source>msg_content_isTooBig</source>
        <comment>msgContentIsTooBig</comment>
        <translation>The attachments are too big to send.</translation>
    </message>
    <message>
        <source>msg_title_error</source>
        <comment>msgTitleError</comment>
        <translation>Error</translation>
    </message>
    <message>
        <source>msg_title_tip</source>
        <comment>msgTitleTip</comment>
        <translation>Tip</translation>
    </message>
    <message>
        <source>msg_content_normalMailIsSending</source>
        <comment>msgContentNormalMailIsSending</comment>
        <translation>The mail is being sent…</translation>
    </message>
    <message>
        <source>msg_content_encryptMailIsSending</source>
        <comment>msgContentEncryptMailIsSending</comment>
        <translation>The encrypted mail is being sent…</translation>
    </message>
    <message>
        <source>msg_okButton_cancel</source>
        <comment>msgOkButtonCancel</comment>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>msg_content_sendSuccess</source>
        <comment>msgContentSendSuccess</comment>
        <translation>The mail was sent.</translation>
    </message>
    <message>
        <source>msg_okButton_close</source>
        <comment>msgOkButtonClose</comment>
        <translation>Close</translation>
    </message>
    <message>
        <source>msg_title_remind</source>
        <comment>msgTitleRemind</comment>
        <translation>Reminder</translation>
    </message>
    <message>
        <source>msg_content_changeToSSL</source>
        <comment>msgContentChangeToSSL</comment>
        <translation>The mail server accepted this mail only over an encrypted connection (SSL). The account now sends over SSL.</translation>
    </message>
</context>
</TS>
