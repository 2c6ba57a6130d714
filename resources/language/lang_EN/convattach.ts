<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>MailChatForm</name>
    <message>
        <source>attachment_open_riskyTitle</source>
        <comment>attachmentOpenRiskyTitle</comment>
        <translation>Open attachment</translation>
    </message>
    <message>
        <source>attachment_open_riskyText</source>
        <comment>attachmentOpenRiskyText</comment>
        <translation>The attachment &quot;%1&quot; is a %2 file: opening it may show a web page or run a program. Open it with the desktop anyway?</translation>
    </message>
    <message>
        <source>attachment_open_riskyOpen</source>
        <comment>attachmentOpenRiskyOpen</comment>
        <translation>Open</translation>
    </message>
    <message>
        <source>mail_cloudFile_downloadPreparing</source>
        <comment>mailCloudFileDownloadPreparing</comment>
        <translation>Preparing the download…</translation>
    </message>
    <message>
        <source>mail_cloudFile_downloadUnavailable</source>
        <comment>mailCloudFileDownloadUnavailable</comment>
        <translation>Big attachments cannot be downloaded yet</translation>
    </message>
</context>
</TS>
