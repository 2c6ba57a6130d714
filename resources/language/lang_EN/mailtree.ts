<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MailInfoForm</name>
    <message>
        <source>folder_name_inbox</source>
        <comment>folderNameInbox</comment>
        <translation>Inbox</translation>
    </message>
    <message>
        <source>folder_name_encrypt</source>
        <comment>folderNameEncrypt</comment>
        <translation>Locked</translation>
    </message>
    <message>
        <source>folder_name_sending</source>
        <comment>folderNameSending</comment>
        <translation>Outbox</translation>
    </message>
    <message>
        <source>folder_name_drafts</source>
        <comment>folderNameDrafts</comment>
        <translation>Drafts</translation>
    </message>
    <message>
        <source>folder_name_sent</source>
        <comment>folderNameSent</comment>
        <translation>Sent</translation>
    </message>
    <message>
        <source>folder_name_deleted</source>
        <comment>folderNameDeleted</comment>
        <translation>Deleted</translation>
    </message>
    <message>
        <source>folder_name_junk</source>
        <comment>folderNameJunk</comment>
        <translation>Junk</translation>
    </message>
    <message>
        <source>folder_name_archive</source>
        <comment>folderNameArchive</comment>
        <translation>My folders</translation>
    </message>
    <message>
        <source>mail_action_receiveMail</source>
        <comment>mailActionReceiveMail</comment>
        <translation>Receive mail</translation>
    </message>
    <message>
        <source>mail_action_accountSet</source>
        <comment>mailActionAccountSet</comment>
        <translation>Account settings</translation>
    </message>
    <message>
        <source>mail_action_changeReadState</source>
        <comment>mailActionChangeReadState</comment>
        <translation>Mark all as read</translation>
    </message>
    <message>
        <source>mail_action_addNewFolder</source>
        <comment>mail_actionAddNewFolder</comment>
        <translation>New folder</translation>
    </message>
    <message>
        <source>mail_action_addNewFolder</source>
        <comment>mailActionAddNewFolder</comment>
        <translation>New folder</translation>
    </message>
    <message>
        <source>mail_action_rename</source>
        <comment>mail_actionRename</comment>
        <translation>Rename</translation>
    </message>
    <message>
        <source>mail_action_delete</source>
        <comment>mail_actionDelete</comment>
        <translation>Delete</translation>
    </message>
    <message>
        <source>msg_title_tip</source>
        <comment>msgTitleTip</comment>
        <translation>Tip</translation>
    </message>
    <message>
        <source>msg_title_remind</source>
        <comment>msgTitleRemind</comment>
        <translation>Reminder</translation>
    </message>
    <message>
        <source>msg_content_inputIsTooLong</source>
        <comment>msgContentInputIsTooLong</comment>
        <translation>A folder name may have at most 10 characters.</translation>
    </message>
    <message>
        <source>msg_content_invalidFolderName</source>
        <comment>msgContentInvalidFolderName</comment>
        <translation>A folder name may not be empty or contain any of these characters: </translation>
    </message>
    <message>
        <source>msg_content_repeatName</source>
        <comment>msgContentRepeatName</comment>
        <translation>This account already has a box or folder with this name.</translation>
    </message>
    <message>
        <source>msg_content_deleteFolder</source>
        <comment>msgContentDeleteFolder</comment>
        <translation>Delete this folder? OK keeps its mails in the Inbox, Delete Mail deletes them with it.</translation>
    </message>
    <message>
        <source>msg_content_folderJobFailed</source>
        <comment>msgContentFolderJobFailed</comment>
        <translation>The mail server did not carry out the folder change. The folders are brought in line with the server at the next update.</translation>
    </message>
</context>
</TS>
