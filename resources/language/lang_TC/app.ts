<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>Tavix</name>
    <message>
        <source>mailInfo_partsNotSaved</source>
        <translation>未儲存的附件（部件過多）</translation>
    </message>
    <message>
        <source>mailInfoPartsNotSaved</source>
        <translation>未儲存的附件（部件過多）</translation>
    </message>
    <message>
        <source>msg_content_languageChangeSuccess</source>
        <translation>語言已切換，下次啟動 Tavix 時生效。</translation>
    </message>
    <message>
        <source>msgContentLanguageChangeSuccess</source>
        <translation>語言已切換，下次啟動 Tavix 時生效。</translation>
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
        <translation>（無主旨）</translation>
    </message>
    <message>
        <source>mailInfoDetailedNoSubject</source>
        <translation>（無主旨）</translation>
    </message>
    <message>
        <source>mailInfo_noReceiver</source>
        <translation>（無收件人）</translation>
    </message>
    <message>
        <source>mailInfoNoReceiver</source>
        <translation>（無收件人）</translation>
    </message>
</context>
</TS>
