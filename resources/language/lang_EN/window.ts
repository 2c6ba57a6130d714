<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>MailClient</name>
    <message>
        <source>MainWindow</source>
        <translation>Mail client</translation>
    </message>
    <message>
        <source>mailClient_title</source>
        <comment>mailClientTitle</comment>
        <translation>Tavix Mail</translation>
    </message>
</context>
<context>
    <name>SystemTray</name>
    <message>
        <source>system_tray_dispMain</source>
        <comment>systemTrayDispMain</comment>
        <translation>Show main window</translation>
    </message>
    <message>
        <source>system_tray_dispMini</source>
        <comment>systemTrayDispMini</comment>
        <translation>Minimise to tray</translation>
    </message>
    <message>
        <source>system_tray_dispQuit</source>
        <comment>systemTrayDispQuit</comment>
        <translation>Quit</translation>
    </message>
    <message>
        <source>system_tray_toolTip</source>
        <comment>systemTrayToolTip</comment>
        <translation>Tavix</translation>
    </message>
    <message>
        <source>system_tray_lastFailure</source>
        <comment>systemTrayLastFailure</comment>
        <translation>%1: the last receive failed (%2)</translation>
    </message>
</context>
<context>
    <name>systemPopUpDialog</name>
    <message>
        <source>Dialog</source>
        <translation>New mail</translation>
    </message>
    <message>
        <source>mail_pop_title</source>
        <comment>mailPopTitle</comment>
        <translation>Account: </translation>
    </message>
    <message>
        <source>mail_pop_content</source>
        <comment>mailPopContent</comment>
        <translation>You have %1 new message(s).</translation>
    </message>
    <message>
        <source>system_pop_title</source>
        <comment>systemPopTitle</comment>
        <translation>New mail</translation>
    </message>
    <message>
        <source>system_title_sendFailed</source>
        <comment>systemTitleSendFailed</comment>
        <translation>Sending failed</translation>
    </message>
</context>
</TS>
