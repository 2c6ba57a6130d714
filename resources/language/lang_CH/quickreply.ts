<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>MailChatForm</name>
    <message>
        <source>mailInfo_detailed_quickReply</source>
        <comment>mailInfoDetailedQuickReply</comment>
        <translation>快速回复：</translation>
    </message>
    <message>
        <source>mailInfo_detailed_quickReplySent</source>
        <comment>mailInfoDetailedQuickReplySent</comment>
        <translation>已快速回复：</translation>
    </message>
</context>
</TS>
