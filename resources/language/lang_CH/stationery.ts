<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>WrittingPaper</name>
    <message>
        <source>Writting Paper Style</source>
        <translation>信纸样式</translation>
    </message>
    <message>
        <source>No paper</source>
        <translation>不用信纸</translation>
    </message>
</context>
</TS>
