<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>MailChatForm</name>
    <message>
        <source>mailInfo_detailed_sendTo</source>
        <comment>mailInfoDetailedSendTo</comment>
        <translation>To</translation>
    </message>
    <message>
        <source>mailInfo_detailed_hideInformation</source>
        <comment>mailInfoDetailedHideInformation</comment>
        <translation>Hide details</translation>
    </message>
    <message>
        <source>mailInfo_detailed_showInformation</source>
        <comment>mailInfoDetailedShowInformation</comment>
        <translation>Show details</translation>
    </message>
    <message>
        <source>mailInfo_detailed_sender</source>
        <comment>mailInfoDetailedSender</comment>
        <translation>From</translation>
    </message>
    <message>
        <source>mailInfo_detailed_receiver</source>
        <comment>mailInfoDetailedReceiver</comment>
        <translation>To</translation>
    </message>
    <message>
        <source>mailInfo_detailed_cc</source>
        <comment>mailInfoDetailedCc</comment>
        <translation>Cc</translation>
    </message>
    <message>
        <source>mailInfo_detailed_bcc</source>
        <comment>mailInfoDetailedBcc</comment>
        <translation>Bcc</translation>
    </message>
    <message>
        <source>mailInfo_detailed_time</source>
        <comment>mailInfoDetailedTime</comment>
        <translation>Date</translation>
    </message>
    <message>
        <source>mailInfo_detailed_size</source>
        <comment>mailInfoDetailedSize</comment>
        <translation>Size</translation>
    </message>
    <message>
        <source>mailInfo_detailed_reply</source>
        <comment>mailInfoDetailedReply</comment>
        <translation>Reply</translation>
    </message>
    <message>
        <source>mailInfo_detailed_replyAll</source>
        <comment>mailInfoDetailedReplyAll</comment>
        <translation>Reply all</translation>
    </message>
    <message>
        <source>mailInfo_detailed_forward</source>
        <comment>mailInfoDetailedForward</comment>
        <translation>Forward</translation>
    </message>
    <message>
        <source>mailInfo_detailed_delete</source>
        <comment>mailInfoDetailedDelete</comment>
        <translation>Delete</translation>
    </message>
    <message>
        <source>mailInfo_detailed_previous</source>
        <comment>mailInfoDetailedPrevious</comment>
        <translation>Previous mail</translation>
    </message>
    <message>
        <source>mailInfo_detailed_next</source>
        <comment>mailInfoDetailedNext</comment>
        <translation>Next mail</translation>
    </message>
    <message>
        <source>mailInfo_detailed_quickReplyOK</source>
        <comment>mailInfoDetailedQuickReplyOK</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>mailInfo_detailed_quickReplyThanks</source>
        <comment>mailInfoDetailedQuickReplyThanks</comment>
        <translation>Thanks</translation>
    </message>
    <message>
        <source>mailInfo_detailed_quickReplyPraise</source>
        <comment>mailInfoDetailedQuickReplyPraise</comment>
        <translation>Well done</translation>
    </message>
    <message>
        <source>mailInfo_detailed_quickReplyAgree</source>
        <comment>mailInfoDetailedQuickReplyAgree</comment>
        <translation>Agreed</translation>
    </message>
    <message>
        <source>mailInfo_detailed_quickReplyCall</source>
        <comment>mailInfoDetailedQuickReplyCall</comment>
        <translation>Please call me</translation>
    </message>
    <message>
        <source>mailInfo_detailed_quickReplyGoodIdea</source>
        <comment>mailInfoDetailedQuickReplyGoodIdea</comment>
        <translation>Good idea</translation>
    </message>
    <message>
        <source>mailInfo_detailed_quickReplyWait</source>
        <comment>mailInfoDetailedQuickReplyWait</comment>
        <translation>Please wait</translation>
    </message>
    <message>
        <source>mailInfoForm_action_encrypt</source>
        <comment>mailInfoFormActionEncrypt</comment>
        <translation>Lock</translation>
    </message>
    <message>
        <source>mailInfoForm_action_decrypt</source>
        <comment>mailInfoFormActionDecrypt</comment>
        <translation>Unlock</translation>
    </message>
    <message>
        <source>mailInfoForm_action_reply</source>
        <comment>mailInfoFormActionReply</comment>
        <translation>Reply</translation>
    </message>
    <message>
        <source>mailInfoForm_action_replyAll</source>
        <comment>mailInfoFormActionReplyAll</comment>
        <translation>Reply all</translation>
    </message>
    <message>
        <source>mailInfoForm_action_forward</source>
        <comment>mailInfoFormActionForward</comment>
        <translation>Forward</translation>
    </message>
    <message>
        <source>mailInfoForm_action_delete</source>
        <comment>mailInfoFormActionDelete</comment>
        <translation>Delete</translation>
    </message>
    <message>
        <source>mailInfoForm_action_copy</source>
        <comment>mailInfoFormActionCopy</comment>
        <translation>Copy to</translation>
    </message>
    <message>
        <source>mailInfoForm_action_move</source>
        <comment>mailInfoFormActionMove</comment>
        <translation>Move to</translation>
    </message>
    <message>
        <source>mailInfoForm_action_setRead</source>
        <comment>mailInfoFormActionSetRead</comment>
        <translation>Mark as read</translation>
    </message>
    <message>
        <source>mailInfoForm_action_setUnRead</source>
        <comment>mailInfoFormActionSetUnRead</comment>
        <translation>Mark as unread</translation>
    </message>
    <message>
        <source>mailInfoForm_action_setStar</source>
        <comment>mailInfoFormActionSetStar</comment>
        <translation>Star</translation>
    </message>
    <message>
        <source>mailInfoForm_action_cancelStar</source>
        <comment>mailInfoFormActionCancelStar</comment>
        <translation>Remove star</translation>
    </message>
    <message>
        <source>mailInfoForm_action_export</source>
        <comment>mailInfoFormActionExport</comment>
        <translation>Export mail</translation>
    </message>
    <message>
        <source>mail_action_inbox</source>
        <comment>mailActionInbox</comment>
        <translation>Inbox</translation>
    </message>
    <message>
        <source>mail_action_draftbox</source>
        <comment>mailActionDraftbox</comment>
        <translation>Drafts</translation>
    </message>
    <message>
        <source>mail_action_sentbox</source>
        <comment>mailActionSentbox</comment>
        <translation>Sent</translation>
    </message>
    <message>
        <source>mail_action_deletedbox</source>
        <comment>mailActionDeletedbox</comment>
        <translation>Deleted</translation>
    </message>
    <message>
        <source>webEngineView_action_SaveAs</source>
        <comment>webEngineViewActionSaveAs</comment>
        <translation>Save as</translation>
    </message>
    <message>
        <source>webEngineView_action_openLinkUrl</source>
        <comment>webEngineViewActionOpenLinkUrl</comment>
        <translation>Open link</translation>
    </message>
    <message>
        <source>webEngineView_action_copyLinkUrl</source>
        <comment>webEngineViewActionCopyLinkUrl</comment>
        <translation>Copy link</translation>
    </message>
    <message>
        <source>webEngineView_action_selectAll</source>
        <comment>webEngineViewActionSelectAll</comment>
        <translation>Select all</translation>
    </message>
    <message>
        <source>webEngineView_action_copy</source>
        <comment>webEngineViewActionCopy</comment>
        <translation>Copy</translation>
    </message>
    <message>
        <source>webEngineView_action_picSave</source>
        <comment>webEngineViewActionPicSave</comment>
        <translation>Save picture as</translation>
    </message>
    <message>
        <source>webEngineView_action_picCopy</source>
        <comment>webEngineViewActionPicCopy</comment>
        <translation>Copy picture</translation>
    </message>
    <message>
        <source>msg_title_remind</source>
        <comment>msgTitleRemind</comment>
        <translation>Notice</translation>
    </message>
    <message>
        <source>mail_file_loss</source>
        <comment>mailFileLoss</comment>
        <translation>The mail's file is missing; it cannot be exported.</translation>
    </message>
</context>
</TS>
