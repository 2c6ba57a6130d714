<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>WriteMail</name>
    <message>
        <source>writeMail_action_delete</source>
        <comment>writeMailActionDelete</comment>
        <translation>Delete</translation>
    </message>
    <message>
        <source>writeMail_action_check</source>
        <comment>writeMailActionCheck</comment>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>writeMail_tip_title</source>
        <comment>writeMailTipTitle</comment>
        <translation>Note</translation>
    </message>
    <message>
        <source>writeMail_folder_refused</source>
        <comment>writeMailFolderRefused</comment>
        <translation>A folder cannot be attached; please choose the files in it.</translation>
    </message>
</context>
<context>
    <name>WriteMailAddressItem</name>
    <message>
        <source>Form</source>
        <translation>Address</translation>
    </message>
</context>
<context>
    <name>contactSelection</name>
    <message>
        <source>Select Address</source>
        <translation>Select Address</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>contactSelect_form_title</source>
        <comment>contactSelectFormTitle</comment>
        <translation>Select contacts</translation>
    </message>
    <message>
        <source>contactSelect_table_name</source>
        <comment>contactSelectTableName</comment>
        <translation>Name</translation>
    </message>
    <message>
        <source>contactSelect_table_mail</source>
        <comment>contactSelectTableMail</comment>
        <translation>Mail address</translation>
    </message>
</context>
</TS>
