<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MailInfoForm</name>
    <message>
        <source>mail_action_write</source>
        <translation>Compose</translation>
    </message>
    <message>
        <source>mailActionWrite</source>
        <translation>Compose</translation>
    </message>
    <message>
        <source>mail_action_receive</source>
        <translation>Check mail</translation>
    </message>
    <message>
        <source>mailActionReceive</source>
        <translation>Check mail</translation>
    </message>
    <message>
        <source>mail_action_pageLayout</source>
        <translation>Page layout</translation>
    </message>
    <message>
        <source>mailActionpageLayout</source>
        <translation>Page layout</translation>
    </message>
    <message>
        <source>mail_action_changeLanguage</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>mailActionChangeLanguage</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>mail_action_manage</source>
        <translation>Accounts</translation>
    </message>
    <message>
        <source>mailActionManage</source>
        <translation>Accounts</translation>
    </message>
    <message>
        <source>mail_action_setting</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>mailActionSetting</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>mail_action_help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>mailActionHelp</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>mail_action_about</source>
        <translation>About</translation>
    </message>
    <message>
        <source>mailActionAbout</source>
        <translation>About</translation>
    </message>
    <message>
        <source>mail_action_exportLog</source>
        <translation>Export log</translation>
    </message>
    <message>
        <source>mailActionExportLog</source>
        <translation>Export log</translation>
    </message>
    <message>
        <source>mail_action_quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>mailActionQuit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>mail_action_bottomPreview</source>
        <translation>Preview below</translation>
    </message>
    <message>
        <source>mailActionBottomPreview</source>
        <translation>Preview below</translation>
    </message>
    <message>
        <source>mail_action_rightPreview</source>
        <translation>Preview on the right</translation>
    </message>
    <message>
        <source>mailActionRightPreview</source>
        <translation>Preview on the right</translation>
    </message>
    <message>
        <source>mail_action_displayMailListOnly</source>
        <translation>Mail list only</translation>
    </message>
    <message>
        <source>mailActionDisplayMailListOnly</source>
        <translation>Mail list only</translation>
    </message>
    <message>
        <source>mail_action_languageSubMenuEN</source>
        <translation>English</translation>
    </message>
    <message>
        <source>mailActionLanguageSubMenuEN</source>
        <translation>English</translation>
    </message>
    <message>
        <source>mail_action_languageSubMenuCH</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>mailActionLanguageSubMenuCH</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>mail_action_languageSubMenuTC</source>
        <translation>繁體中文</translation>
    </message>
    <message>
        <source>mailActionLanguageSubMenuTC</source>
        <translation>繁體中文</translation>
    </message>
    <message>
        <source>msg_content_languageChangeSuccess</source>
        <translation>The language has been changed. It takes effect the next time Tavix starts.</translation>
    </message>
    <message>
        <source>msgContentLanguageChangeSuccess</source>
        <translation>The language has been changed. It takes effect the next time Tavix starts.</translation>
    </message>
    <message>
        <source>mailInfoForm_action_replyAll</source>
        <translation>Reply all</translation>
    </message>
    <message>
        <source>mailInfoFormActionReplyAll</source>
        <translation>Reply all</translation>
    </message>
    <message>
        <source>mailInfoForm_action_forward</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>mailInfoFormActionForward</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>mailInfoForm_action_delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>mailInfoFormActionDelete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>mailInfoForm_action_decrypt</source>
        <translation>Unlock</translation>
    </message>
    <message>
        <source>mailInfoFormActionDecrypt</source>
        <translation>Unlock</translation>
    </message>
    <message>
        <source>mailInfoForm_action_encrypt</source>
        <translation>Lock</translation>
    </message>
    <message>
        <source>mailInfoFormActionEncrypt</source>
        <translation>Lock</translation>
    </message>
    <message>
        <source>mailInfoForm_action_reply</source>
        <translation>Reply</translation>
    </message>
    <message>
        <source>mailInfoFormActionReply</source>
        <translation>Reply</translation>
    </message>
    <message>
        <source>mailInfoForm_action_copy</source>
        <translation>Copy to</translation>
    </message>
    <message>
        <source>mailInfoFormActionCopy</source>
        <translation>Copy to</translation>
    </message>
    <message>
        <source>mailInfoForm_action_move</source>
        <translation>Move to</translation>
    </message>
    <message>
        <source>mailInfoFormActionMove</source>
        <translation>Move to</translation>
    </message>
    <message>
        <source>mailInfoForm_action_setUnRead</source>
        <translation>Mark as unread</translation>
    </message>
    <message>
        <source>mailInfoFormActionSetUnRead</source>
        <translation>Mark as unread</translation>
    </message>
    <message>
        <source>mailInfoForm_action_setRead</source>
        <translation>Mark as read</translation>
    </message>
    <message>
        <source>mailInfoFormActionSetRead</source>
        <translation>Mark as read</translation>
    </message>
    <message>
        <source>mailInfoForm_action_cancelStar</source>
        <translation>Remove star</translation>
    </message>
    <message>
        <source>mailInfoFormActionCancelStar</source>
        <translation>Remove star</translation>
    </message>
    <message>
        <source>mailInfoForm_action_setStar</source>
        <translation>Star</translation>
    </message>
    <message>
        <source>mailInfoFormActionSetStar</source>
        <translation>Star</translation>
    </message>
    <message>
        <source>mailInfoForm_action_export</source>
        <translation>Export mail</translation>
    </message>
    <message>
        <source>mailInfoFormActionExport</source>
        <translation>Export mail</translation>
    </message>
    <message>
        <source>mailInfoForm_action_reEdit</source>
        <translation>Edit again</translation>
    </message>
    <message>
        <source>mailInfoFormActionReEdit</source>
        <translation>Edit again</translation>
    </message>
    <message>
        <source>mail_action_inbox</source>
        <translation>Inbox</translation>
    </message>
    <message>
        <source>mailActionInbox</source>
        <translation>Inbox</translation>
    </message>
    <message>
        <source>mail_action_draftbox</source>
        <translation>Drafts</translation>
    </message>
    <message>
        <source>mailActionDraftbox</source>
        <translation>Drafts</translation>
    </message>
    <message>
        <source>mail_action_sentbox</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>mailActionSentbox</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>mail_action_deletedbox</source>
        <translation>Deleted</translation>
    </message>
    <message>
        <source>mailActionDeletedbox</source>
        <translation>Deleted</translation>
    </message>
    <message>
        <source>mail_action_archive</source>
        <translation>My folders</translation>
    </message>
    <message>
        <source>mailActionArchive</source>
        <translation>My folders</translation>
    </message>
    <message>
        <source>mailTreeWidget_action_ExpandCollapsesAll</source>
        <translation>Expand or collapse all</translation>
    </message>
    <message>
        <source>mailTreeWidgetActionExpandCollapsesAll</source>
        <translation>Expand or collapse all</translation>
    </message>
    <message>
        <source>mailTreeWidget_action_ExpandCollapses</source>
        <translation>Expand or collapse</translation>
    </message>
    <message>
        <source>mailTreeWidgetActionExpandCollapses</source>
        <translation>Expand or collapse</translation>
    </message>
    <message>
        <source>mailTreeWidget_action_deleteAllMailInGroup</source>
        <translation>Delete the group's mails</translation>
    </message>
    <message>
        <source>mailTreeWidgetActionDeleteAllMailInGroup</source>
        <translation>Delete the group's mails</translation>
    </message>
    <message>
        <source>mailTreeWidget_action_encryptAll</source>
        <translation>Lock all</translation>
    </message>
    <message>
        <source>mailTreeWidgetActionEncryptAll</source>
        <translation>Lock all</translation>
    </message>
    <message>
        <source>mailTreeWidget_action_decryptAll</source>
        <translation>Unlock all</translation>
    </message>
    <message>
        <source>mailTreeWidgetActionDecryptAll</source>
        <translation>Unlock all</translation>
    </message>
    <message>
        <source>mail_action_junkbox</source>
        <comment>mailActionJunkbox</comment>
        <translation>Junk</translation>
    </message>
</context>
</TS>
