<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>ViewMail</name>
    <message>
        <source>View</source>
        <translation>查看郵件</translation>
    </message>
    <message>
        <source>Reply</source>
        <translation>回覆</translation>
    </message>
    <message>
        <source>Reply All</source>
        <translation>全部回覆</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>轉寄</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>刪除</translation>
    </message>
    <message>
        <source>viewMail_title</source>
        <comment>viewMailTitle</comment>
        <translation>查看郵件</translation>
    </message>
</context>
<context>
    <name>AttachmentDisplay</name>
    <message>
        <source>Attachment</source>
        <translation>附件</translation>
    </message>
    <message>
        <source>Save as</source>
        <translation>另存新檔</translation>
    </message>
    <message>
        <source>attachmentDisplay_title</source>
        <comment>attachmentDisplayTitle</comment>
        <translation>附件預覽</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>儲存檔案</translation>
    </message>
    <message>
        <source>Any files (*)</source>
        <translation>所有檔案 (*)</translation>
    </message>
</context>
</TS>
