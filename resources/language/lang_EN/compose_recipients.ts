<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>WriteMail</name>
    <message>
        <source>writeMail_action_delete</source>
        <comment>writeMailActionDelete</comment>
        <translation>Delete</translation>
    </message>
    <message>
        <source>writeMail_action_check</source>
        <comment>writeMailActionCheck</comment>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>writeMail_tip_title</source>
        <comment>writeMailTipTitle</comment>
        <translation>Note</translation>
    </message>
    <message>
        <source>writeMail_folder_refused</source>
        <comment>writeMailFolderRefused</comment>
        <translation>A folder cannot be attached; please choose the files in it.</translation>
    </message>
    <message>
        <source>writeMail_forward_forbidden</source>
        <comment>writeMailForwardForbidden</comment>
        <translation>The sender does not allow this mail to be forwarded.</translation>
    </message>
    <message>
        <source>writeMail_replyPrefixChinese</source>
        <comment>writeMailReplyPrefixChinese</comment>
        <translation>回复：</translation>
    </message>
    <message>
        <source>writeMail_replyPrefixEnglish</source>
        <comment>writeMailReplyPrefixEnglish</comment>
        <translation>Re: </translation>
    </message>
    <message>
        <source>writeMail_reply</source>
        <comment>writeMailReply</comment>
        <translation>Re: </translation>
    </message>
    <message>
        <source>writeMail_fowardPrefixChinese</source>
        <comment>writeMailFowardPrefixChinese</comment>
        <translation>转发：</translation>
    </message>
    <message>
        <source>writeMail_fowardPrefixEnglish</source>
        <comment>writeMailFowardPrefixEnglish</comment>
        <translation>Fw: </translation>
    </message>
    <message>
        <source>writeMail_forward</source>
        <comment>writeMailForward</comment>
        <translation>Fw: </translation>
    </message>
    <message>
        <source>writeMail_fontFamily</source>
        <comment>writeMailFontFamily</comment>
        <translation>Arial</translation>
    </message>
    <message>
        <source>writeMail_sender</source>
        <comment>writeMailSender</comment>
        <translation>From:</translation>
    </message>
    <message>
        <source>writeMail_date</source>
        <comment>writeMailDate</comment>
        <translation>Sent:</translation>
    </message>
    <message>
        <source>writeMail_receiver</source>
        <comment>writeMailReceiver</comment>
        <translation>To:</translation>
    </message>
    <message>
        <source>writeMail_cc</source>
        <comment>writeMailCc</comment>
        <translation>Cc:</translation>
    </message>
    <message>
        <source>writeMail_subject</source>
        <comment>writeMailSubject</comment>
        <translation>Subject:</translation>
    </message>
</context>
<context>
    <name>WriteMailAddressItem</name>
    <message>
        <source>Form</source>
        <translation>Address</translation>
    </message>
</context>
<context>
    <name>contactSelection</name>
    <message>
        <source>Select Address</source>
        <translation>Select Address</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>contactSelect_form_title</source>
        <comment>contactSelectFormTitle</comment>
        <translation>Select contacts</translation>
    </message>
    <message>
        <source>contactSelect_table_name</source>
        <comment>contactSelectTableName</comment>
        <translation>Name</translation>
    </message>
    <message>
        <source>contactSelect_table_mail</source>
        <comment>contactSelectTableMail</comment>
        <translation>Mail address</translation>
    </message>
</context>
</TS>
