<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>MailInfoForm</name>
    <message>
        <source>mail_file_loss</source>
        <translation>邮件文件丢失，无法导出。</translation>
    </message>
    <message>
        <source>mailFileLoss</source>
        <translation>邮件文件丢失，无法导出。</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>保存文件</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
</context>
</TS>
