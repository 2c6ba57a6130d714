<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_GB">
<context>
    <name>htmlCleaner</name>
    <message>
        <source>htmlCleaner_plainFallback</source>
        <comment>htmlCleanerPlainFallback</comment>
        <translation>This mail is too large or too intricate to show as it was formatted; its text follows.</translation>
    </message>
</context>
</TS>
