<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>htmlCleaner</name>
    <message>
        <source>htmlCleaner_plainFallback</source>
        <comment>htmlCleanerPlainFallback</comment>
        <translation>此郵件過大或結構過於複雜，無法按原格式顯示，以下為其文字內容。</translation>
    </message>
</context>
</TS>
