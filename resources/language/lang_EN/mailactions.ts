<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MailInfoForm</name>
    <message>
        <source>msg_title_confirm</source>
        <comment>msgTitleConfirm</comment>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>msg_content_deletePermanent</source>
        <comment>msgContentDeletePermanent</comment>
        <translation>Delete the selected mails for good? They cannot be restored.</translation>
    </message>
    <message>
        <source>msg_content_selectRecord</source>
        <comment>msgContentSelectRecord</comment>
        <translation>Please select a mail first.</translation>
    </message>
    <message>
        <source>msg_content_networkAbnormal</source>
        <comment>msgContentNetworkAbnormal</comment>
        <translation>The mail server could not be reached. Your change is kept here and will be synchronised later.</translation>
    </message>
    <message>
        <source>msg_content_retrievePassword</source>
        <comment>msgContentRetrievePassword</comment>
        <translation>Too many wrong codes. Please retrieve your security code.</translation>
    </message>
    <message>
        <source>mailInfoForm_sentMailFailed</source>
        <comment>mailInfoFormSentMailFailed</comment>
        <translation>The mail could not be sent.!@#It is kept in the Outbox.</translation>
    </message>
    <message>
        <source>msg_content_keepMailsFailed</source>
        <comment>msgContentKeepMailsFailed</comment>
        <translation>The mails of the folder could not be moved to the Inbox on the server, so the folder was not deleted.</translation>
    </message>
</context>
</TS>
