<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>HyperlinkInput</name>
    <message>
        <source>HyperLink</source>
        <translation>插入链接</translation>
    </message>
    <message>
        <source>URL:</source>
        <translation>网址:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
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
        <translation>打开</translation>
    </message>
    <message>
        <source>writeMail_pictureFilter</source>
        <comment>writeMailPictureFilter</comment>
        <translation>图片</translation>
    </message>
</context>
</TS>
