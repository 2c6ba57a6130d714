<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>HyperlinkInput</name>
    <message>
        <source>HyperLink</source>
        <translation>Hyperlink</translation>
    </message>
    <message>
        <source>URL:</source>
        <translation>URL:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>WriteMail</name>
    <message>
        <source>writeMail_openPicture</source>
        <comment>writeMailOpenPicture</comment>
        <translation>Open</translation>
    </message>
    <message>
        <source>writeMail_pictureFilter</source>
        <comment>writeMailPictureFilter</comment>
        <translation>Images</translation>
    </message>
</context>
</TS>
