<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>HyperlinkInput</name>
    <message>
        <source>HyperLink</source>
        <translation>插入連結</translation>
    </message>
    <message>
        <source>URL:</source>
        <translation>網址:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
</context>
<context>
    <name>WriteMail</name>
    <message>
        <source>writeMail_openPicture</source>
        <comment>writeMailOpenPicture</comment>
        <translation>開啟</translation>
    </message>
    <message>
        <source>writeMail_pictureFilter</source>
        <comment>writeMailPictureFilter</comment>
        <translation>圖片</translation>
    </message>
</context>
</TS>
