<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>WrittingPaper</name>
    <message>
        <source>Writting Paper Style</source>
        <translation>Stationery</translation>
    </message>
    <message>
        <source>No paper</source>
        <translation>No stationery</translation>
    </message>
</context>
</TS>
