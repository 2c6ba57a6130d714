<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>WriteMail</name>
    <message>
        <source>msg_content_draftBuildFailed</source>
        <comment>msgContentDraftBuildFailed</comment>
        <translation>The draft was not saved: %1</translation>
    </message>
</context>
</TS>
