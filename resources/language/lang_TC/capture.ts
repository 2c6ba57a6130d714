<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>TransparentWindow</name>
    <message>
        <source>MainWindow</source>
        <translation>截圖</translation>
    </message>
    <message>
        <source>capture_title</source>
        <comment>captureTitle</comment>
        <translation>截圖</translation>
    </message>
    <message>
        <source>capture_hint</source>
        <comment>captureHint</comment>
        <translation>按住滑鼠左鍵拖出要擷取的區域，按 Esc 取消</translation>
    </message>
    <message>
        <source>capture_size</source>
        <comment>captureSize</comment>
        <translation>%1 × %2 像素</translation>
    </message>
</context>
</TS>
