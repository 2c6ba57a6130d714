<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>MailChatForm</name>
    <message>
        <source>mailInfo_detailed_quickReply</source>
        <comment>mailInfoDetailedQuickReply</comment>
        <translation>Quick reply:</translation>
    </message>
    <message>
        <source>mailInfo_detailed_quickReplySent</source>
        <comment>mailInfoDetailedQuickReplySent</comment>
        <translation>Quick reply sent:</translation>
    </message>
</context>
</TS>
