<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>LanguageMenu</name>
    <message>
        <source>msg_title_tip</source>
        <comment>msgTitleTip</comment>
        <translation>Tip</translation>
    </message>
    <message>
        <source>msg_content_languageChangeSuccess</source>
        <comment>msgContentLanguageChangeSuccess</comment>
        <translation>The language has been changed. It takes effect the next time Tavix starts.</translation>
    </message>
</context>
</TS>
