<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>HttpTransport</name>
    <message>
        <source>mail_cloudFile_downloadFinished</source>
        <translation>下載完成</translation>
    </message>
    <message>
        <source>mailCloudFileDownloadFinished</source>
        <translation>下載完成</translation>
    </message>
    <message>
        <source>mail_cloudFile_downloadCancel</source>
        <translation>下載已取消</translation>
    </message>
    <message>
        <source>mailCloudFileDownloadCancel</source>
        <translation>下載已取消</translation>
    </message>
</context>
</TS>
