<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Tavix</name>
    <message>
        <source>mailInfo_partsNotSaved</source>
        <translation>Attachments not saved (too many parts)</translation>
    </message>
    <message>
        <source>mailInfoPartsNotSaved</source>
        <translation>Attachments not saved (too many parts)</translation>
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
        <source>app_name</source>
        <translation>Tavix</translation>
    </message>
    <message>
        <source>appName</source>
        <translation>Tavix</translation>
    </message>
    <message>
        <source>mailInfo_detailed_noSubject</source>
        <translation>(No subject)</translation>
    </message>
    <message>
        <source>mailInfoDetailedNoSubject</source>
        <translation>(No subject)</translation>
    </message>
    <message>
        <source>mailInfo_noReceiver</source>
        <translation>(No recipient)</translation>
    </message>
    <message>
        <source>mailInfoNoReceiver</source>
        <translation>(No recipient)</translation>
    </message>
</context>
</TS>
