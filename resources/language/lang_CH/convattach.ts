<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>MailChatForm</name>
    <message>
        <source>attachment_open_riskyTitle</source>
        <comment>attachmentOpenRiskyTitle</comment>
        <translation>打开附件</translation>
    </message>
    <message>
        <source>attachment_open_riskyText</source>
        <comment>attachmentOpenRiskyText</comment>
        <translation>附件“%1”是 %2 文件，打开后可能显示网页或运行程序。确定要用系统程序打开吗？</translation>
    </message>
    <message>
        <source>attachment_open_riskyOpen</source>
        <comment>attachmentOpenRiskyOpen</comment>
        <translation>打开</translation>
    </message>
    <message>
        <source>mail_cloudFile_downloadPreparing</source>
        <comment>mailCloudFileDownloadPreparing</comment>
        <translation>正在准备下载…</translation>
    </message>
    <message>
        <source>mail_cloudFile_downloadUnavailable</source>
        <comment>mailCloudFileDownloadUnavailable</comment>
        <translation>暂时无法下载超大附件</translation>
    </message>
</context>
</TS>
