<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>WriteMail</name>
    <message>
        <source>msg_content_draftBuildFailed</source>
        <comment>msgContentDraftBuildFailed</comment>
        <translation>草稿未保存：%1</translation>
    </message>
</context>
</TS>
