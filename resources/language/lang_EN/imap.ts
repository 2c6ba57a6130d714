<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ThreadIMAP</name>
    <message>
        <source>treeWidget_folder_inbox</source>
        <translation>Inbox</translation>
    </message>
    <message>
        <source>treeWidgetFolderInbox</source>
        <translation>Inbox</translation>
    </message>
    <message>
        <source>treeWidget_folder_draftbox</source>
        <translation>Drafts</translation>
    </message>
    <message>
        <source>treeWidgetFolderDraftbox</source>
        <translation>Drafts</translation>
    </message>
    <message>
        <source>treeWidget_folder_sentbox</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>treeWidgetFolderSentbox</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>treeWidget_folder_deletebox</source>
        <translation>Deleted</translation>
    </message>
    <message>
        <source>treeWidgetFolderDeletebox</source>
        <translation>Deleted</translation>
    </message>
    <message>
        <source>treeWidget_folder_junkbox</source>
        <translation>Junk</translation>
    </message>
    <message>
        <source>treeWidgetFolderJunkbox</source>
        <translation>Junk</translation>
    </message>
    <message>
        <source>mail_thdImap_boxReceiving</source>
        <translation>Receiving %1</translation>
    </message>
    <message>
        <source>mailThdImapBoxReceiving</source>
        <translation>Receiving %1</translation>
    </message>
</context>
</TS>
