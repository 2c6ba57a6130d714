<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>HttpTransport</name>
    <message>
        <source>mail_cloudFile_downloadFinished</source>
        <translation>Download finished</translation>
    </message>
    <message>
        <source>mailCloudFileDownloadFinished</source>
        <translation>Download finished</translation>
    </message>
    <message>
        <source>mail_cloudFile_downloadCancel</source>
        <translation>Download cancelled</translation>
    </message>
    <message>
        <source>mailCloudFileDownloadCancel</source>
        <translation>Download cancelled</translation>
    </message>
</context>
</TS>
