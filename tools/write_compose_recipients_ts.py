#!/usr/bin/env python3
"""Writes resources/language/lang_{CH,TC,EN}/compose_recipients.ts: the texts
of the recipient chips, the contact picker and the attachment list."""
import os
from xml.sax.saxutils import escape

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "language")

# (context, source, comment, CH, TC, EN)
MESSAGES = [
    ("WriteMail", "writeMail_action_delete", "writeMailActionDelete", "删除", "刪除", "Delete"),
    ("WriteMail", "writeMail_action_check", "writeMailActionCheck", "在文件夹中显示", "在資料夾中顯示", "Show in folder"),
    ("WriteMail", "writeMail_tip_title", "writeMailTipTitle", "提示", "提示", "Note"),
    ("WriteMail", "writeMail_folder_refused", "writeMailFolderRefused",
     "文件夹不能作为附件，请选择其中的文件。", "資料夾不能作為附件，請選擇其中的檔案。",
     "A folder cannot be attached; please choose the files in it."),
    ("WriteMail", "writeMail_forward_forbidden", "writeMailForwardForbidden",
     "发件人禁止转发这封邮件。", "寄件者禁止轉寄這封郵件。", "The sender does not allow this mail to be forwarded."),
    # Settings 1 and 2 choose Chinese or English prefixes whatever the
    # language; 3 the word of the language. Each carries its own separator.
    ("WriteMail", "writeMail_replyPrefixChinese", "writeMailReplyPrefixChinese", "回复：", "回复：", "回复："),
    ("WriteMail", "writeMail_replyPrefixEnglish", "writeMailReplyPrefixEnglish", "Re: ", "Re: ", "Re: "),
    ("WriteMail", "writeMail_reply", "writeMailReply", "回复：", "回覆：", "Re: "),
    ("WriteMail", "writeMail_fowardPrefixChinese", "writeMailFowardPrefixChinese", "转发：", "转发：", "转发："),
    ("WriteMail", "writeMail_fowardPrefixEnglish", "writeMailFowardPrefixEnglish", "Fw: ", "Fw: ", "Fw: "),
    ("WriteMail", "writeMail_forward", "writeMailForward", "转发：", "轉寄：", "Fw: "),
    ("WriteMail", "writeMail_fontFamily", "writeMailFontFamily", "微软雅黑", "微軟正黑體", "Arial"),
    ("WriteMail", "writeMail_sender", "writeMailSender", "发件人：", "寄件者：", "From:"),
    ("WriteMail", "writeMail_date", "writeMailDate", "发送时间：", "傳送時間：", "Sent:"),
    ("WriteMail", "writeMail_receiver", "writeMailReceiver", "收件人：", "收件者：", "To:"),
    ("WriteMail", "writeMail_cc", "writeMailCc", "抄送：", "副本：", "Cc:"),
    ("WriteMail", "writeMail_subject", "writeMailSubject", "主题：", "主旨：", "Subject:"),
    ("WriteMailAddressItem", "Form", None, "地址", "地址", "Address"),
    ("contactSelection", "Select Address", None, "选择地址", "選擇地址", "Select Address"),
    ("contactSelection", "OK", None, "确定", "確定", "OK"),
    ("contactSelection", "Cancel", None, "取消", "取消", "Cancel"),
    ("contactSelection", "contactSelect_form_title", "contactSelectFormTitle", "选择联系人", "選擇聯絡人", "Select contacts"),
    ("contactSelection", "contactSelect_table_name", "contactSelectTableName", "姓名", "姓名", "Name"),
    ("contactSelection", "contactSelect_table_mail", "contactSelectTableMail", "邮箱地址", "郵箱地址", "Mail address"),
]

LANGS = [("lang_CH", "zh_CN", 3), ("lang_TC", "zh_TW", 4), ("lang_EN", "en_GB", 5)]


def write(folder, code, column):
    contexts = {}
    for m in MESSAGES:
        contexts.setdefault(m[0], []).append(m)
    lines = ['<?xml version="1.0" encoding="utf-8"?>', '<!DOCTYPE TS>', f'<TS version="2.1" language="{code}">']
    for name, msgs in contexts.items():
        lines += ['<context>', f'    <name>{name}</name>']
        for m in msgs:
            lines.append('    <message>')
            lines.append(f'        <source>{escape(m[1])}</source>')
            if m[2]:
                lines.append(f'        <comment>{escape(m[2])}</comment>')
            lines.append(f'        <translation>{escape(m[column])}</translation>')
            lines.append('    </message>')
        lines.append('</context>')
    lines.append('</TS>')
    path = os.path.join(ROOT, folder, "compose_recipients.ts")
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


for folder, code, column in LANGS:
    write(folder, code, column)
