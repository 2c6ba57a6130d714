<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>WriteMail</name>
    <message>
        <source>msg_content_draftBuildFailed</source>
        <comment>msgContentDraftBuildFailed</comment>
        <translation>草稿無法儲存到郵件伺服器：%1。草稿已保留在本機的草稿匣中，稍後會再次嘗試儲存。</translation>
    </message>
</context>
</TS>
