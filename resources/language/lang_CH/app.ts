<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>Tavix</name>
    <message>
        <source>mailInfo_partsNotSaved</source>
        <translation>未保存的附件（部件过多）</translation>
    </message>
    <message>
        <source>mailInfoPartsNotSaved</source>
        <translation>未保存的附件（部件过多）</translation>
    </message>
    <message>
        <source>msg_content_languageChangeSuccess</source>
        <translation>语言已切换，下次启动 Tavix 时生效。</translation>
    </message>
    <message>
        <source>msgContentLanguageChangeSuccess</source>
        <translation>语言已切换，下次启动 Tavix 时生效。</translation>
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
        <translation>（无主题）</translation>
    </message>
    <message>
        <source>mailInfoDetailedNoSubject</source>
        <translation>（无主题）</translation>
    </message>
    <message>
        <source>mailInfo_noReceiver</source>
        <translation>（无收件人）</translation>
    </message>
    <message>
        <source>mailInfoNoReceiver</source>
        <translation>（无收件人）</translation>
    </message>
</context>
</TS>
