<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>MailChatForm</name>
    <message>
        <source>attachment_open_riskyTitle</source>
        <comment>attachmentOpenRiskyTitle</comment>
        <translation>開啟附件</translation>
    </message>
    <message>
        <source>attachment_open_riskyText</source>
        <comment>attachmentOpenRiskyText</comment>
        <translation>附件「%1」是 %2 檔案，開啟後可能顯示網頁或執行程式。確定要用系統程式開啟嗎？</translation>
    </message>
    <message>
        <source>attachment_open_riskyOpen</source>
        <comment>attachmentOpenRiskyOpen</comment>
        <translation>開啟</translation>
    </message>
    <message>
        <source>mail_cloudFile_downloadPreparing</source>
        <comment>mailCloudFileDownloadPreparing</comment>
        <translation>正在準備下載…</translation>
    </message>
    <message>
        <source>mail_cloudFile_downloadUnavailable</source>
        <comment>mailCloudFileDownloadUnavailable</comment>
        <translation>暫時無法下載超大附件</translation>
    </message>
</context>
</TS>
