<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>WriteMail</name>
    <message>
        <source>msg_content_draftBuildFailed</source>
        <comment>msgContentDraftBuildFailed</comment>
        <translation>草稿无法保存到邮件服务器：%1。草稿已保留在本机的草稿箱中，稍后会再次尝试保存。</translation>
    </message>
</context>
</TS>
