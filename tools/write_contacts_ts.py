#!/usr/bin/env python3
"""Writes resources/language/lang_{EN,CH,TC}/contacts.ts: the texts of the
contacts page (context ContactInfoForm) and of the new-contact dialog
(context NewContact), the code's pairs and the forms' own texts."""
import os
from xml.sax.saxutils import escape

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "language")

# (source, comment or None for a form text, English, simplified Chinese, traditional Chinese)
PAGE = [
    ("Form", None, "Contacts", "联系人", "聯絡人"),
    ("New contact", None, "New contact", "新建联系人", "新增聯絡人"),
    ("Email", None, "Email", "写邮件", "寫郵件"),
    ("Delete", None, "Delete", "删除", "刪除"),
    ("Search contact", None, "Search contacts", "搜索联系人", "搜尋聯絡人"),
    ("Sort:Name", None, "Sort: Name", "排序：姓名", "排序：姓名"),
    ("A-Z", None, "A-Z", "A-Z", "A-Z"),
    ("Relate mails", None, "Related mails", "相关邮件", "相關郵件"),
    ("Edit", None, "Edit", "编辑", "編輯"),
    ("Email:", None, "Email:", "邮箱：", "電子郵件："),
    ("mail address", None, "Mail address", "邮箱地址", "電子郵件地址"),
    ("Save", None, "Save", "保存", "儲存"),
    ("Cancel", None, "Cancel", "取消", "取消"),
    ("contact_list_others", "contactListOthers", "Others", "其他", "其他"),
    ("contact_action_write", "contactActionWrite", "Write mail", "写邮件", "寫郵件"),
    ("contact_action_delete", "contactActionDelete", "Delete", "删除", "刪除"),
    ("contact_action_new", "contactActionNew", "New contact", "新建联系人", "新增聯絡人"),
    ("contact_action_manage", "contactActionManage", "Accounts", "账户管理", "帳戶管理"),
    ("contact_action_setting", "contactActionSetting", "Settings", "设置", "設定"),
    ("contact_action_help", "contactActionHelp", "Help", "帮助", "說明"),
    ("contact_action_about", "contactActionAbout", "About", "关于", "關於"),
    ("contact_action_quit", "contactActionQuit", "Quit", "退出", "結束"),
    ("mail_action_changeLanguage", "mailActionChangeLanguage", "Language", "切换语言", "切換語言"),
    ("mail_action_languageSubMenuEN", "mailActionLanguageSubMenuEN", "English", "English", "English"),
    ("mail_action_languageSubMenuCH", "mailActionLanguageSubMenuCH", "简体中文", "简体中文", "简体中文"),
    ("mail_action_languageSubMenuTC", "mailActionLanguageSubMenuTC", "繁體中文", "繁體中文", "繁體中文"),
    ("msg_title_tip", "msgTitleTip", "Tip", "提示", "提示"),
    ("msg_title_error", "msgTitleError", "Error", "错误", "錯誤"),
    ("msg_title_confirm", "msgTitleConfirm", "Confirm", "确认", "確認"),
    ("msg_content_selectRecord", "msgContentSelectRecord", "Please select a contact first.", "请先选择联系人。",
     "請先選擇聯絡人。"),
    ("msg_content_confrimDelete", "msgContentConfirmDelete", "Delete the selected contacts?", "确定删除所选联系人吗？",
     "確定刪除所選聯絡人嗎？"),
    ("msg_content_accountOrMailError", "msgContentAccountOrMailError",
     "Please enter a name and one valid mail address.", "请输入姓名和一个有效的邮箱地址。",
     "請輸入姓名和一個有效的電子郵件地址。"),
    ("msg_content_updateContactFailed", "msgContentUpdateContactFailed",
     "The server did not take the change. At the next update the contact shows what the server keeps.",
     "服务器未能保存该修改，下次更新时联系人将显示服务器上保存的内容。",
     "伺服器未能儲存該修改，下次更新時聯絡人將顯示伺服器上保存的內容。"),
    ("msg_content_deleteContactFailed", "msgContentDeleteContactFailed",
     "The server did not delete the contact. It is listed again at the next update.",
     "服务器未能删除该联系人，下次更新时它将重新出现在列表中。",
     "伺服器未能刪除該聯絡人，下次更新時它將重新出現在清單中。"),
]

DIALOG = [
    ("Contact", None, "Contact", "联系人", "聯絡人"),
    ("Name", None, "Name", "姓名", "姓名"),
    ("Email:", None, "Email:", "邮箱：", "電子郵件："),
    ("Save", None, "Save", "保存", "儲存"),
    ("Cancel", None, "Cancel", "取消", "取消"),
    ("newContact_title", "newContactTitle", "New contact", "新建联系人", "新增聯絡人"),
    ("msg_title_error", "msgTitleError", "Error", "错误", "錯誤"),
    ("msg_content_accountOrMailError", "msgContentAccountOrMailError",
     "Please enter a name and one valid mail address.", "请输入姓名和一个有效的邮箱地址。",
     "請輸入姓名和一個有效的電子郵件地址。"),
    ("msg_content_saveContactFailed", "msgContentSaveContactFailed",
     "The contact could not be saved. Please try again.", "联系人保存失败，请重试。", "聯絡人儲存失敗，請重試。"),
]

LANGS = [("lang_EN", "en_US", 2), ("lang_CH", "zh_CN", 3), ("lang_TC", "zh_TW", 4)]


def context(name, rows, column):
    lines = ["<context>", "    <name>%s</name>" % name]
    for row in rows:
        lines += ["    <message>", "        <source>%s</source>" % escape(row[0])]
        if row[1]:
            lines.append("        <comment>%s</comment>" % escape(row[1]))
        lines += ["        <translation>%s</translation>" % escape(row[column]), "    </message>"]
    lines.append("</context>")
    return lines


for folder, code, column in LANGS:
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>", '<TS version="2.1" language="%s">' % code]
    lines += context("ContactInfoForm", PAGE, column)
    lines += context("NewContact", DIALOG, column)
    lines += ["</TS>", ""]
    with open(os.path.join(ROOT, folder, "contacts.ts"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
