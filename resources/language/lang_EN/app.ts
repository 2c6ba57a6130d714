<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Tavix</name>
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
</context>
</TS>
