<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>htmlCleaner</name>
    <message>
        <source>htmlCleaner_plainFallback</source>
        <comment>htmlCleanerPlainFallback</comment>
        <translation>此邮件过大或结构过于复杂，无法按原格式显示，以下为其文字内容。</translation>
    </message>
</context>
</TS>
