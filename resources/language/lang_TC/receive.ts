<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>MailInfoForm</name>
    <message>
        <source>msg_content_changeToSSL</source>
        <comment>msgContentChangeToSSL</comment>
        <translation>郵件伺服器只透過加密連線（SSL）提供此帳戶的郵件。該帳戶現在透過連接埠 %1 使用 SSL 收信。</translation>
    </message>
    <message>
        <source>msg_content_receiveFailed</source>
        <comment>msgContentReceiveFailed</comment>
        <translation>收信失敗。下次收信時會再次嘗試；只有在一次成功收信之後才會再次提醒您。</translation>
    </message>
    <message>
        <source>msg_content_receiveServerSilent</source>
        <comment>msgContentReceiveServerSilent</comment>
        <translation>郵件伺服器 %1 秒內沒有回應，本次收信已停止，下次收信時會再試。</translation>
    </message>
    <message>
        <source>msg_content_receiveLoginData</source>
        <comment>msgContentReceiveLoginData</comment>
        <translation>無法收信：該帳戶的密碼或伺服器設定缺失。請在設定中檢查該帳戶。</translation>
    </message>
    <message>
        <source>msg_can_not_forward</source>
        <comment>msgCanNotForward</comment>
        <translation>寄件者不允許轉寄此郵件。</translation>
    </message>
    <message>
        <source>msg_content_storeUnreadable</source>
        <comment>msgContentStoreUnreadable</comment>
        <translation>無法讀取 %1 的郵件存放區：檔案已損毀。Tavix 不會變更該檔案：
%2</translation>
    </message>
    <message>
        <source>folder_tree_storeUnreadable</source>
        <comment>folderTreeStoreUnreadable</comment>
        <translation>%1
無法讀取</translation>
    </message>
    <message>
        <source>msg_content_receivePasswordRefused</source>
        <comment>msgContentReceivePasswordRefused</comment>
        <translation>伺服器拒絕了 %1 的密碼。如果密碼已在別處變更，請在帳號設定中輸入新密碼。</translation>
    </message>
</context>
</TS>
