<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>BigAttachmentWarnDlg</name>
    <message>
        <source>send_mail</source>
        <comment>sendMail</comment>
        <translation>Send Mail</translation>
    </message>
    <message>
        <source>bigAttachWarnDlg_message</source>
        <comment>bigAttachWarnDlgMessage</comment>
        <translation>The attachments are too big.!@#Send them as oversized attachments?</translation>
    </message>
    <message>
        <source>Send Mail</source>
        <translation>Send Mail</translation>
    </message>
    <message>
        <source>Oversized Attach</source>
        <translation>Oversized Attach</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>FileTransferProgress</name>
    <message>
        <source>fileTransferProgress_title</source>
        <comment>fileTransferProgressTitle</comment>
        <translation>Uploading oversized attachments</translation>
    </message>
    <message>
        <source>fileTransferProgress_contentTipEncrypt</source>
        <comment>fileTransferProgressContentTipEncrypt</comment>
        <translation>Encrypting the attachments; the upload follows...</translation>
    </message>
    <message>
        <source>fileTransferProgress_contentTipPlain</source>
        <comment>fileTransferProgressContentTipPlain</comment>
        <translation>Preparing the upload of the attachments...</translation>
    </message>
    <message>
        <source>fileTransferProgress_uploadProgress</source>
        <comment>fileTransferProgressUploadProgress</comment>
        <translation>Uploading the attachments, please wait...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>WriteMail</name>
    <message>
        <source>msg_content_uploadFail</source>
        <comment>msgContentUploadFail</comment>
        <translation>The oversized attachments could not be uploaded. The mail was not sent.</translation>
    </message>
    <message>
        <source>msg_content_cloudIdMissing</source>
        <comment>msgContentCloudIdMissing</comment>
        <translation>This installation lacks the key setting for encrypted oversized attachments. The mail was not sent.</translation>
    </message>
    <message>
        <source>bigAttachment_blockTitle</source>
        <comment>bigAttachmentBlockTitle</comment>
        <translation>Oversized attachments (click to download)</translation>
    </message>
</context>
</TS>
