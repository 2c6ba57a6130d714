<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>MailInfoForm</name>
    <message>
        <source>mail_file_loss</source>
        <translation>郵件檔案遺失，無法匯出。</translation>
    </message>
    <message>
        <source>mailFileLoss</source>
        <translation>郵件檔案遺失，無法匯出。</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>儲存檔案</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>確定</translation>
    </message>
</context>
</TS>
