<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>WrittingPaper</name>
    <message>
        <source>Writting Paper Style</source>
        <translation>信紙樣式</translation>
    </message>
    <message>
        <source>No paper</source>
        <translation>不用信紙</translation>
    </message>
</context>
</TS>
