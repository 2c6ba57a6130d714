<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>ViewMail</name>
    <message>
        <source>View</source>
        <translation>View mail</translation>
    </message>
    <message>
        <source>Reply</source>
        <translation>Reply</translation>
    </message>
    <message>
        <source>Reply All</source>
        <translation>Reply All</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>viewMail_title</source>
        <comment>viewMailTitle</comment>
        <translation>View mail</translation>
    </message>
</context>
<context>
    <name>AttachmentDisplay</name>
    <message>
        <source>Attachment</source>
        <translation>Attachment</translation>
    </message>
    <message>
        <source>Save as</source>
        <translation>Save as</translation>
    </message>
    <message>
        <source>attachmentDisplay_title</source>
        <comment>attachmentDisplayTitle</comment>
        <translation>Attachment preview</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Save File</translation>
    </message>
    <message>
        <source>Any files (*)</source>
        <translation>Any files (*)</translation>
    </message>
</context>
</TS>
