<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>TransparentWindow</name>
    <message>
        <source>MainWindow</source>
        <translation>Screenshot</translation>
    </message>
    <message>
        <source>capture_title</source>
        <comment>captureTitle</comment>
        <translation>Screenshot</translation>
    </message>
    <message>
        <source>capture_hint</source>
        <comment>captureHint</comment>
        <translation>Drag with the left mouse button over the area to capture; Esc cancels</translation>
    </message>
    <message>
        <source>capture_size</source>
        <comment>captureSize</comment>
        <translation>%1 × %2 pixels</translation>
    </message>
</context>
</TS>
