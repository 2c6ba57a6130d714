<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MailInfoForm</name>
    <message>
        <source>mail_file_loss</source>
        <translation>The mail's file is missing; it cannot be exported.</translation>
    </message>
    <message>
        <source>mailFileLoss</source>
        <translation>The mail's file is missing; it cannot be exported.</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Save File</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
</TS>
