<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MsgBox</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Forever</source>
        <translation>Remember my choice</translation>
    </message>
    <message>
        <source>Delete Mail</source>
        <translation>Delete Mail</translation>
    </message>
    <message>
        <source>msgBox_retrieveSecurityCode</source>
        <translation>Retrieve</translation>
    </message>
    <message>
        <source>msgBoxRetrieveSecurityCode</source>
        <translation>Retrieve</translation>
    </message>
    <message>
        <source>msgBox_delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>msgBoxDelete</source>
        <translation>Delete</translation>
    </message>
</context>
<context>
    <name>progressDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Receive Messages Progress</source>
        <translation>Receive Messages Progress</translation>
    </message>
    <message>
        <source>Receive Messages</source>
        <translation>Receiving messages</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>progress_title</source>
        <translation>Receiving mail: </translation>
    </message>
    <message>
        <source>progressTitle</source>
        <translation>Receiving mail: </translation>
    </message>
    <message>
        <source>progress_content</source>
        <translation>Receiving messages </translation>
    </message>
    <message>
        <source>progressContent</source>
        <translation>Receiving messages </translation>
    </message>
    <message>
        <source>progress_lastFailure</source>
        <comment>progressLastFailure</comment>
        <translation>The last receive failed: %1</translation>
    </message>
</context>
</TS>
