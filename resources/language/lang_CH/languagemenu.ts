<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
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
        <translation>语言已切换，下次启动 Tavix 时生效。</translation>
    </message>
</context>
</TS>
