<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>LanguageMenu</name>
    <message>
        <source>msg_title_tip</source>
        <comment>msgTitleTip</comment>
        <translation>提示</translation>
    </message>
    <message>
        <source>msg_content_languageChangeSuccess</source>
        <comment>msgContentLanguageChangeSuccess</comment>
        <translation>語言已切換，下次啟動 Tavix 時生效。</translation>
    </message>
</context>
</TS>
