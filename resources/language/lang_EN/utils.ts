<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>getUserAccountInfo</name>
    <message>
        <source>mail_action_lineEditUndo</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>mailActionLineEditUndo</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>mail_action_lineEditCut</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>mailActionLineEditCut</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>mail_action_lineEditCopy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>mailActionLineEditCopy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>mail_action_lineEditPaste</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>mailActionLineEditPaste</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>mail_action_lineEditDelete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>mailActionLineEditDelete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>mail_action_lineEditSelectAll</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>mailActionLineEditSelectAll</source>
        <translation>Select All</translation>
    </message>
</context>
</TS>
