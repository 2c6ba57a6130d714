<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>WriteMail</name>
    <message>
        <source>msg_content_draftBuildFailed</source>
        <comment>msgContentDraftBuildFailed</comment>
        <translation>The draft could not be saved on the mail server: %1. It is kept in Drafts on this computer; saving is tried again.</translation>
    </message>
</context>
</TS>
