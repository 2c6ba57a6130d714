#!/usr/bin/env python3
"""Writes resources/language/lang_{EN,CH,TC}/mailtree.ts: the texts of the
folder tree, its menus and its tip boxes (context MailInfoForm)."""
import os
from xml.sax.saxutils import escape

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "language")

# (source, comment, English, simplified Chinese, traditional Chinese)
TEXTS = [
    ("folder_name_inbox", "folderNameInbox", "Inbox", "收件箱", "收件匣"),
    ("folder_name_encrypt", "folderNameEncrypt", "Locked", "加密邮件", "加密郵件"),
    ("folder_name_sending", "folderNameSending", "Outbox", "待发送", "待傳送"),
    ("folder_name_drafts", "folderNameDrafts", "Drafts", "草稿箱", "草稿匣"),
    ("folder_name_sent", "folderNameSent", "Sent", "已发送", "已傳送"),
    ("folder_name_deleted", "folderNameDeleted", "Deleted", "已删除", "已刪除"),
    ("folder_name_junk", "folderNameJunk", "Junk", "垃圾邮件", "垃圾郵件"),
    ("folder_name_archive", "folderNameArchive", "My folders", "我的文件夹", "我的資料夾"),
    ("mail_action_receiveMail", "mailActionReceiveMail", "Receive mail", "收信", "收信"),
    ("mail_action_accountSet", "mailActionAccountSet", "Account settings", "账户设置", "帳戶設定"),
    ("mail_action_changeReadState", "mailActionChangeReadState", "Mark all as read", "全部标为已读", "全部標為已讀"),
    ("mail_action_addNewFolder", "mail_actionAddNewFolder", "New folder", "新建文件夹", "新增資料夾"),
    # Also the first name of a new folder: at most 10 characters, none forbidden.
    ("mail_action_addNewFolder", "mailActionAddNewFolder", "New folder", "新建文件夹", "新增資料夾"),
    ("mail_action_rename", "mail_actionRename", "Rename", "重命名", "重新命名"),
    ("mail_action_delete", "mail_actionDelete", "Delete", "删除", "刪除"),
    ("msg_title_tip", "msgTitleTip", "Tip", "提示", "提示"),
    ("msg_title_remind", "msgTitleRemind", "Reminder", "提醒", "提醒"),
    ("msg_content_inputIsTooLong", "msgContentInputIsTooLong",
     "A folder name may have at most 10 characters.", "文件夹名称最多10个字符。", "資料夾名稱最多10個字元。"),
    ("msg_content_invalidFolderName", "msgContentInvalidFolderName",
     "A folder name may not be empty or contain any of these characters: ",
     "文件夹名称不能为空，也不能包含以下字符：", "資料夾名稱不能為空，也不能包含以下字元："),
    ("msg_content_repeatName", "msgContentRepeatName",
     "This account already has a box or folder with this name.", "该账户已有同名的邮箱或文件夹。",
     "該帳戶已有同名的信箱或資料夾。"),
    ("msg_content_deleteFolder", "msgContentDeleteFolder",
     "Delete this folder? OK keeps its mails in the Inbox, Delete Mail deletes them with it.",
     "删除此文件夹？“确定”将其中的邮件保留在收件箱，“删除邮件”会将邮件一并删除。",
     "刪除此資料夾？「確定」將其中的郵件保留在收件匣，「刪除郵件」會將郵件一併刪除。"),
    ("msg_content_folderJobFailed", "msgContentFolderJobFailed",
     "The mail server did not carry out the folder change. The folders are brought in line with the server at the next update.",
     "邮件服务器未能完成文件夹的更改。下次更新时文件夹将与服务器保持一致。",
     "郵件伺服器未能完成資料夾的變更。下次更新時資料夾將與伺服器保持一致。"),
]

LANGS = [("lang_EN", "en_US", 2), ("lang_CH", "zh_CN", 3), ("lang_TC", "zh_TW", 4)]

for folder, code, column in LANGS:
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>", f'<TS version="2.1" language="{code}">',
             "<context>", "    <name>MailInfoForm</name>"]
    for row in TEXTS:
        lines += ["    <message>", f"        <source>{escape(row[0])}</source>",
                  f"        <comment>{escape(row[1])}</comment>",
                  f"        <translation>{escape(row[column])}</translation>", "    </message>"]
    lines += ["</context>", "</TS>", ""]
    with open(os.path.join(ROOT, folder, "mailtree.ts"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
