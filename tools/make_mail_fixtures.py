#!/usr/bin/env python3
"""Writes the raw-mail fixture corpus of the parser tests.

Every mail is made here, byte for byte, so that charsets, transfer encodings
and odd bytes (NUL, invalid UTF-8, GB18030 four-byte sequences) are exact.
The attachment bytes each mail carries are also written to expected/, so the
tests compare the files the parser saves with what was encoded, not with
anything the parser computed. Run from anywhere:

    python3 tools/make_mail_fixtures.py

Only the standard library is used. The encrypted mails are not made here:
the tests build them with the client's own writer and freshly generated keys.
"""
import base64
import os
import quopri
import shutil

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "mail")
EXPECTED = os.path.join(ROOT, "expected")

CRLF = b"\r\n"


def lines(*parts):
    """Joins header/body lines with CR LF; bytes and str (UTF-8) mixed."""
    out = []
    for p in parts:
        out.append(p if isinstance(p, bytes) else p.encode("utf-8"))
    return CRLF.join(out) + CRLF


def b64(data, width=76):
    s = base64.b64encode(data)
    return CRLF.join(s[i:i + width] for i in range(0, len(s), width))


def qp(data):
    return quopri.encodestring(data).replace(b"\n", CRLF)


# The expected bytes are rewritten from scratch on every run.
if os.path.isdir(EXPECTED):
    shutil.rmtree(EXPECTED)
os.makedirs(EXPECTED)


def expect(name, data):
    with open(os.path.join(EXPECTED, name), "wb") as f:
        f.write(data)


def png(seed):
    # A tiny valid-looking PNG: signature plus a few deterministic bytes.
    return b"\x89PNG\r\n\x1a\n" + bytes((seed * 37 + i * 11) % 256 for i in range(90))


MAILS = {}

# 01: single part, Content-Type after From, 8bit UTF-8.
MAILS["01_single_plain_after_from.eml"] = lines(
    "Return-Path: <alice@example.com>",
    "From: Alice Walker <alice@example.com>",
    "To: bob@example.org",
    "Subject: Lunch on Friday",
    "Date: Fri, 5 Jan 2024 09:15:30 +0100",
    "Message-ID: <lunch-0001@example.com>",
    "MIME-Version: 1.0",
    "Content-Type: text/plain; charset=utf-8",
    "Content-Transfer-Encoding: 8bit",
    "",
    "Hi Bob,",
    "",
    "shall we meet at noon? Caf\u00e9 on the corner.",
    "",
    "Alice",
)

# 02: single part HTML, Content-Type *before* From, Subject, Date, Message-ID.
MAILS["02_single_html_type_first.eml"] = lines(
    "MIME-Version: 1.0",
    "Content-Type: text/html; charset=\"utf-8\"",
    "Content-Transfer-Encoding: 7bit",
    "From: \"Carol Diaz\" <carol@example.net>",
    "To: Dan Eager <dan@example.org>, erin@example.org",
    "Subject: Quarterly numbers",
    "Date: Tue, 12 Mar 2024 17:04:00 GMT",
    "Message-ID: <q1-numbers@example.net>",
    "In-Reply-To: <q1-request@example.org>",
    "References: <q1-start@example.org> <q1-request@example.org>",
    "",
    "<html><body><p>The numbers are <b>up</b>.</p></body></html>",
)

# 03: no Content-Type at all: text/plain by default.
MAILS["03_no_content_type.eml"] = lines(
    "From: frank@example.com",
    "To: grace@example.org",
    "Subject: plain old mail",
    "Date: Mon, 1 Jul 2024 08:00:00 -0700",
    "Message-ID: <old-style@example.com>",
    "",
    "No MIME headers here.",
    "Second line.",
)

# 04: single part, quoted-printable UTF-8 with soft breaks and hard line ends.
qp_text = ("Line one with a long tail that the mailer had to break because it is far "
           "longer than seventy-six characters, \u00fcber alles.\nLine two = equals.\n").encode("utf-8")
MAILS["04_single_qp_utf8.eml"] = lines(
    "From: Heidi <heidi@example.com>",
    "To: ivan@example.org",
    "Subject: QP body",
    "Date: Wed, 3 Apr 2024 10:20:30 +0000",
    "MIME-Version: 1.0",
    "Content-Type: text/plain; charset=UTF-8",
    "Content-Transfer-Encoding: quoted-printable",
    "",
) + qp(qp_text)

# 05: single part, base64 GBK plain text, GBK encoded-word subject.
gbk_body = "\u4f60\u597d\uff0c\u8fd9\u662f\u4e00\u5c01\u6d4b\u8bd5\u90ae\u4ef6\u3002\n".encode("gbk")
MAILS["05_single_base64_gbk.eml"] = lines(
    "From: =?GBK?B?" + base64.b64encode("\u738b\u5c0f\u660e".encode("gbk")).decode() + "?= <wang@example.cn>",
    "To: li@example.cn",
    "Subject: =?GBK?B?" + base64.b64encode("\u6d4b\u8bd5\u90ae\u4ef6".encode("gbk")).decode() + "?=",
    "Date: Thu, 16 May 2024 14:00:00 +0800",
    "MIME-Version: 1.0",
    "Content-Type: text/plain; charset=\"gbk\"",
    "Content-Transfer-Encoding: base64",
    "",
) + b64(gbk_body) + CRLF

# 06: multipart/alternative, plain QP + HTML base64.
alt_html = "<html><body><h1>Newsletter</h1><p>\u00a1Hola!</p></body></html>".encode("utf-8")
MAILS["06_alternative.eml"] = lines(
    "From: News Desk <news@example.com>",
    "To: judy@example.org",
    "Subject: Newsletter #7",
    "Date: Sat, 06 Jul 2024 06:30:00 +0200",
    "Message-ID: <nl7@example.com>",
    "MIME-Version: 1.0",
    "Content-Type: multipart/alternative; boundary=\"alt-boundary-7\"",
    "",
    "This is a multi-part message in MIME format.",
    "",
    "--alt-boundary-7",
    "Content-Type: text/plain; charset=utf-8",
    "Content-Transfer-Encoding: quoted-printable",
    "",
) + qp("Newsletter\n\u00a1Hola!\n".encode("utf-8")) + lines(
    "--alt-boundary-7",
    "Content-Type: text/html; charset=utf-8",
    "Content-Transfer-Encoding: base64",
    "",
) + b64(alt_html) + CRLF + lines("--alt-boundary-7--", "")

# 07: related with inline cid images (img1 and img10: one id is a prefix of the
# other) and one ordinary attachment.
img1, img10, report = png(1), png(10), b"%PDF-1.4\n% test document\n" + bytes(range(256))
expect("07_img1.png", img1)
expect("07_img10.png", img10)
expect("07_report.pdf", report)
MAILS["07_related_cid.eml"] = lines(
    "From: Ken Li <ken@example.com>",
    "To: Laura <laura@example.org>",
    "Subject: Pictures",
    "Date: Sun, 7 Jul 2024 12:00:00 +0000",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=\"mix-07\"",
    "",
    "--mix-07",
    "Content-Type: multipart/related; boundary=\"rel-07\"; type=\"text/html\"",
    "",
    "--rel-07",
    "Content-Type: text/html; charset=utf-8",
    "Content-Transfer-Encoding: 7bit",
    "",
    "<html><body><img src=\"cid:img1\"><img src=\"cid:img10\"></body></html>",
    "--rel-07",
    "Content-Type: image/png; name=\"one.png\"",
    "Content-Transfer-Encoding: base64",
    "Content-ID: <img1>",
    "Content-Disposition: inline; filename=\"one.png\"",
    "",
) + b64(img1) + CRLF + lines(
    "--rel-07",
    "Content-Type: image/png",
    "Content-Transfer-Encoding: base64",
    "Content-ID: <img10>",
    "",
) + b64(img10) + CRLF + lines(
    "--rel-07--",
    "",
    "--mix-07",
    "Content-Type: application/pdf; name=\"report.pdf\"",
    "Content-Transfer-Encoding: base64",
    "Content-Disposition: attachment; filename=\"report.pdf\"",
    "",
) + b64(report) + CRLF + lines("--mix-07--")

# 08: an attached message/rfc822 (no transfer encoding: 7bit) is saved whole.
inner = lines(
    "From: Mallory <mallory@example.net>",
    "To: ken@example.com",
    "Subject: Inner subject must not leak",
    "Date: Mon, 1 Jan 2024 00:00:00 +0000",
    "Content-Type: text/plain; charset=utf-8",
    "",
    "Inner body must not replace the outer body.",
)
# The CR LF before the next delimiter belongs to the delimiter.
expect("08_forwarded.eml", inner[:-2])
MAILS["08_attached_rfc822.eml"] = lines(
    "From: Ken Li <ken@example.com>",
    "To: Nina <nina@example.org>",
    "Subject: Fwd: Inner subject must not leak",
    "Date: Mon, 8 Jul 2024 09:00:00 +0000",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=\"fwd-08\"",
    "",
    "--fwd-08",
    "Content-Type: text/plain; charset=utf-8",
    "",
    "See the attached mail.",
    "--fwd-08",
    "Content-Type: Message/RFC822; name=\"forwarded.eml\"",
    "Content-Disposition: attachment; filename=\"forwarded.eml\"",
    "",
) + inner + lines("--fwd-08--")

# 09: delivery report.
status = lines(
    "Reporting-MTA: dns; mx.example.org",
    "",
    "Final-Recipient: rfc822; nobody@example.org",
    "Action: failed",
    "Status: 5.1.1",
)
returned = lines(
    "From: Olga <olga@example.com>",
    "To: nobody@example.org",
    "Subject: hello",
    "",
    "Are you there?",
)
expect("09_status.txt", status[:-2])
expect("09_returned.eml", returned[:-2])
MAILS["09_delivery_report.eml"] = lines(
    "From: Mail Delivery System <MAILER-DAEMON@mx.example.org>",
    "To: olga@example.com",
    "Subject: Undelivered Mail Returned to Sender",
    "Date: Tue, 9 Jul 2024 10:11:12 +0000",
    "MIME-Version: 1.0",
    "Content-Type: multipart/report; report-type=delivery-status;",
    "\tboundary=\"dsn-09\"",
    "",
    "--dsn-09",
    "Content-Description: Notification",
    "Content-Type: text/plain; charset=us-ascii",
    "",
    "Your message could not be delivered.",
    "--dsn-09",
    "Content-Description: Delivery report",
    "Content-Type: message/delivery-status",
    "",
) + status + lines(
    "--dsn-09",
    "Content-Description: Undelivered Message",
    "Content-Type: message/rfc822",
    "",
) + returned + lines(
    "--dsn-09",
    "Content-Description: Undelivered Message",
    "Content-Type: message/rfc822",
    "",
    "--dsn-09--",
)

# 10: GB18030 8bit body with characters outside GBK (four-byte sequences).
gb18030_text = "GB18030: \u4e2d\u6587 \u20ac \U00020000 \u0e01\n"
MAILS["10_gb18030_8bit.eml"] = lines(
    "From: zhao@example.cn",
    "To: qian@example.cn",
    "Subject: =?gb18030?B?" + base64.b64encode("\u56db\u5b57\u8282".encode("gb18030")).decode() + "?=",
    "Date: Wed, 10 Jul 2024 11:00:00 +0800",
    "MIME-Version: 1.0",
    "Content-Type: text/plain; charset=GB18030",
    "Content-Transfer-Encoding: 8bit",
    "",
) + gb18030_text.encode("gb18030")

# 11: GB2312 quoted-printable HTML, GB2312 Q-encoded subject.
gb_html = "<p>\u4f1a\u8bae\u901a\u77e5</p>".encode("gb2312")
MAILS["11_gb2312_qp_html.eml"] = lines(
    "From: sun@example.cn",
    "To: zhou@example.cn",
    "Subject: =?gb2312?Q?" + "".join("=%02X" % c for c in "\u4f1a\u8bae".encode("gb2312")) + "?=",
    "Date: Thu, 11 Jul 2024 15:30:00 +0800",
    "MIME-Version: 1.0",
    "Content-Type: text/html; charset=gb2312",
    "Content-Transfer-Encoding: quoted-printable",
    "",
) + qp(gb_html) + CRLF

# 12: folded encoded-word subject; a UTF-8 character split between two words.
subj = "\u8fd9\u662f\u4e00\u4e2a\u5f88\u957f\u7684\u4e3b\u9898".encode("utf-8")  # 30 bytes
w1, w2, w3 = subj[:10], subj[10:20], subj[20:]  # cuts inside characters
MAILS["12_folded_subject.eml"] = lines(
    "From: Paul <paul@example.com>",
    "To: quinn@example.org",
    "Subject: Re: =?UTF-8?B?" + base64.b64encode(w1).decode() + "?=",
    " =?UTF-8?B?" + base64.b64encode(w2).decode() + "?=",
    "\t=?UTF-8?B?" + base64.b64encode(w3).decode() + "?= [ticket 12]",
    "Date: Fri, 12 Jul 2024 08:08:08 +0000",
    "Content-Type: text/plain; charset=utf-8",
    "",
    "body",
)

# 13: display names with commas, comments, encoded words; a group.
MAILS["13_display_names.eml"] = lines(
    "From: \"Doe, John\" <john.doe@example.com>",
    "To: \"Roe, Jane\" <jane.roe@example.org>, rick@example.org (Rick Smith),",
    " =?UTF-8?Q?M=C3=BCller=2C_Anna?= <anna@example.de>",
    "Cc: Project Team: sam@example.org, \"Tess <T>\" <tess@example.org>;",
    "Subject: names",
    "Date: Sat, 13 Jul 2024 13:13:13 +0000",
    "Content-Type: text/plain",
    "",
    "body",
)

# 14: RFC 2231 attachment names: a one-piece extended value and continuations.
a14, b14 = b"first attachment\n", b"second attachment\n"
expect("14_first.txt", a14)
expect("14_second.txt", b14)
MAILS["14_rfc2231_names.eml"] = lines(
    "From: uma@example.com",
    "To: victor@example.org",
    "Subject: RFC 2231",
    "Date: Sun, 14 Jul 2024 14:14:14 +0000",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=\"r2231\"",
    "",
    "--r2231",
    "Content-Type: text/plain; charset=utf-8",
    "",
    "two files",
    "--r2231",
    "Content-Type: text/plain; name=\"fallback-should-not-win.txt\"",
    "Content-Disposition: attachment;",
    " filename*=UTF-8''%E4%BD%A0%E5%A5%BD%20world.txt",
    "Content-Transfer-Encoding: base64",
    "",
) + b64(a14) + CRLF + lines(
    "--r2231",
    "Content-Type: application/octet-stream",
    "Content-Disposition: attachment;",
    " filename*0*=utf-8''%E6%8A%A5%E5%91%8A;",
    " filename*1*=%E4%B8%80;",
    " filename*2=\" part two.txt\"",
    "Content-Transfer-Encoding: base64",
    "",
) + b64(b14) + CRLF + lines("--r2231--")

# 15: Outlook-style parameters after the name; a quoted name with ';' inside.
pdf15, doc15 = b"%PDF-1.7 outlook\n", b"PK\x03\x04 fake docx"
expect("15_Budget 2024.pdf", pdf15)
expect("15_a;b.docx", doc15)
MAILS["15_outlook_params.eml"] = lines(
    "From: Wendy <wendy@example.com>",
    "To: xavier@example.org",
    "Subject: Budget",
    "Date: Mon, 15 Jul 2024 15:15:15 +0000",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed;",
    "\tboundary=\"----=_NextPart_000_0015_01DA.ABCDEF00\"",
    "",
    "------=_NextPart_000_0015_01DA.ABCDEF00",
    "Content-Type: text/plain; charset=\"us-ascii\"",
    "Content-Transfer-Encoding: 7bit",
    "",
    "Attached.",
    "------=_NextPart_000_0015_01DA.ABCDEF00",
    "Content-Type: application/pdf; name=\"Budget 2024.pdf\"",
    "Content-Description: Budget 2024.pdf",
    "Content-Disposition: attachment; filename=\"Budget 2024.pdf\"; size=17;",
    "\tcreation-date=\"Mon, 15 Jul 2024 10:00:00 GMT\";",
    "\tmodification-date=\"Mon, 15 Jul 2024 10:00:00 GMT\"",
    "Content-Transfer-Encoding: base64",
    "",
) + b64(pdf15) + CRLF + lines(
    "------=_NextPart_000_0015_01DA.ABCDEF00",
    "Content-Type: application/vnd.openxmlformats-officedocument.wordprocessingml.document;",
    "\tname=\"a;b.docx\"",
    "Content-Disposition: attachment; filename=\"a;b.docx\"; size=17",
    "Content-Transfer-Encoding: base64",
    "",
) + b64(doc15) + CRLF + lines("------=_NextPart_000_0015_01DA.ABCDEF00--")

# 16: encoded-word attachment names (GB2312 word plus plain extension outside).
c16 = b"encoded name\n"
expect("16_c16.txt", c16)
MAILS["16_encoded_word_name.eml"] = lines(
    "From: yara@example.com",
    "To: zack@example.org",
    "Subject: word name",
    "Date: Tue, 16 Jul 2024 16:16:16 +0000",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=\"ew16\"",
    "",
    "--ew16",
    "Content-Type: application/octet-stream;",
    " name=\"=?gb2312?B?" + base64.b64encode("\u62a5\u544a".encode("gb2312")).decode() + "?=.txt\"",
    "Content-Disposition: attachment;",
    " filename=\"=?gb2312?B?" + base64.b64encode("\u62a5\u544a".encode("gb2312")).decode() + "?=.txt\"",
    "Content-Transfer-Encoding: base64",
    "",
) + b64(c16) + CRLF + lines("--ew16--")

# 17: hostile and duplicate names.
evil, dot, same1, same2, colon = b"#!/bin/sh\necho pwned\n", b"dotfile\n", b"same one\n", b"same two\n", b"colon\n"
for n, d in (("17_evil.sh", evil), ("17_bashrc", dot), ("17_same1.txt", same1),
             ("17_same2.txt", same2), ("17_colon.txt", colon)):
    expect(n, d)


def att(name, data, extra=()):
    return lines(
        "--hostile17",
        "Content-Type: application/octet-stream",
        "Content-Disposition: attachment; filename=\"%s\"" % name,
        *extra,
        "Content-Transfer-Encoding: base64",
        "",
    ) + b64(data) + CRLF


MAILS["17_hostile_names.eml"] = lines(
    "From: eve@example.net",
    "To: victim@example.org",
    "Subject: names",
    "Date: Wed, 17 Jul 2024 17:17:17 +0000",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=\"hostile17\"",
    "",
) + att("../../../.config/autostart/evil.sh", evil) + att(".bashrc", dot) \
  + att("same.txt", same1) + att("same.txt", same2) + att("C:\\\\Users\\\\x\\\\a:b.txt", colon) \
  + lines("--hostile17--")

# 18: attachments in quoted-printable, 7bit, 8bit and binary, and one base64
# attachment written as one long line.
csv18 = "name;city\nM\u00fcller;K\u00f6ln\n".encode("utf-8")
txt7 = b"plain seven bit\r\nsecond line\r\n"
bin8 = bytes(range(1, 256)).replace(b"\r", b"").replace(b"\n", b"") + b"\r\n"
long64 = bytes((i * 7) % 256 for i in range(3000))
# Hard line breaks of quoted-printable are CR LF; the last CR LF of each
# unencoded part belongs to the next delimiter.
for n, d in (("18_data.csv", csv18.replace(b"\n", CRLF)[:-2]), ("18_seven.txt", txt7[:-2]),
             ("18_eight.bin", bin8[:-2]), ("18_long.bin", long64)):
    expect(n, d)
MAILS["18_transfer_encodings.eml"] = lines(
    "From: tina@example.com",
    "To: uwe@example.org",
    "Subject: encodings",
    "Date: Thu, 18 Jul 2024 18:18:18 +0000",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=\"enc18\"",
    "",
    "--enc18",
    "Content-Type: text/csv; charset=utf-8; name=\"data.csv\"",
    "Content-Disposition: attachment; filename=\"data.csv\"",
    "Content-Transfer-Encoding: quoted-printable",
    "",
) + qp(csv18) + lines(
    "--enc18",
    "Content-Type: text/plain; name=\"seven.txt\"",
    "Content-Disposition: attachment; filename=\"seven.txt\"",
    "Content-Transfer-Encoding: 7bit",
    "",
) + txt7 + lines(
    "--enc18",
    "Content-Type: application/octet-stream; name=\"eight.bin\"",
    "Content-Disposition: attachment; filename=\"eight.bin\"",
    "Content-Transfer-Encoding: binary",
    "",
) + bin8 + lines(
    "--enc18",
    "Content-Type: application/octet-stream; name=\"long.bin\"",
    "Content-Disposition: attachment; filename=\"long.bin\"",
    "Content-Transfer-Encoding: BASE64",
    "",
) + base64.b64encode(long64) + CRLF + lines("--enc18--")

# 19: NUL bytes and invalid UTF-8 in header and body.
MAILS["19_nul_invalid_utf8.eml"] = lines(
    "From: broken@example.com",
    "To: sink@example.org",
    b"Subject: bad \xff\xfe bytes",
    "Date: Fri, 19 Jul 2024 19:19:19 +0000",
    "Content-Type: text/plain; charset=utf-8",
    "Content-Transfer-Encoding: 8bit",
    "",
    b"before\x00after",
    b"caf\xc3\xa9 and a lone \xc3 byte",
)

# 20: two HTML parts (shown one after the other) and a text/plain attachment.
a20 = b"not the body\n"
expect("20_a.txt", a20[:-1])
MAILS["20_two_html_text_attachment.eml"] = lines(
    "From: vera@example.com",
    "To: walt@example.org",
    "Subject: two html",
    "Date: Sat, 20 Jul 2024 20:20:20 +0000",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=\"two20\"",
    "",
    "--two20",
    "Content-Type: text/html; charset=utf-8",
    "",
    "<p>first</p>",
    "--two20",
    "Content-Type: text/plain; charset=utf-8; name=\"a.txt\"",
    "Content-Disposition: attachment; filename=\"a.txt\"",
    "",
) + a20 + lines(
    "--two20",
    "Content-Type: text/html; charset=utf-8",
    "",
    "<p>second</p>",
    "--two20--",
)

# 21: Cc only, no To.
MAILS["21_cc_only.eml"] = lines(
    "From: xena@example.com",
    "Cc: yusuf@example.org, \"Zoe Q\" <zoe@example.org>",
    "Subject: cc only",
    "Date: Sun, 21 Jul 2024 21:21:21 +0000",
    "Content-Type: text/plain",
    "",
    "nobody in To",
)

# 22: LF-only line ends, folded header, no subject.
MAILS["22_lf_only.eml"] = (
    "From: Adam <adam@example.com>\n"
    "To: beth@example.org\n"
    "Date: Mon, 22 Jul 2024 22:22:22 +0000\n"
    "Message-ID:\n <lf-only@example.com>\n"
    "Content-Type: text/plain;\n charset=utf-8\n"
    "\n"
    "unix line ends\n"
).encode("utf-8")

# 23: same attachment name as mail 24 (a second mail): no overwrite.
s23, s24 = b"from mail twenty-three\n", b"from mail twenty-four\n"
expect("23_shared.txt", s23)
expect("24_shared.txt", s24)
for key, data, day in (("23_shared_name_a.eml", s23, 23), ("24_shared_name_b.eml", s24, 24)):
    MAILS[key] = lines(
        "From: carl@example.com",
        "To: dora@example.org",
        "Subject: shared name",
        "Date: Tue, 23 Jul 2024 23:23:23 +0000",   # the same date text in both
        "MIME-Version: 1.0",
        "Content-Type: multipart/mixed; boundary=\"sh\"",
        "",
        "--sh",
        "Content-Type: text/plain",
        "Content-Disposition: attachment; filename=\"shared.txt\"",
        "Content-Transfer-Encoding: base64",
        "",
    ) + b64(data) + CRLF + lines("--sh--")

# 25: text/calendar inline part must not replace the HTML body; base64
# attachment without Content-Transfer-Encoding on the multipart.
ics = b"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n"
expect("25_invite.ics", ics)
MAILS["25_calendar_part.eml"] = lines(
    "From: Organizer <org@example.com>",
    "To: guest@example.org",
    "Subject: Invitation",
    "Date: Thu, 25 Jul 2024 10:00:00 +0000",
    "MIME-Version: 1.0",
    "Content-Type: multipart/alternative; boundary=\"cal25\"",
    "",
    "--cal25",
    "Content-Type: text/html; charset=utf-8",
    "",
    "<p>Please come.</p>",
    "--cal25",
    "Content-Type: text/calendar; method=REQUEST; charset=utf-8; name=\"invite.ics\"",
    "Content-Transfer-Encoding: base64",
    "",
) + b64(ics) + CRLF + lines("--cal25--")


# 26: several inline text parts in a mixed message (a list footer among
# them): every one is shown, in order.
MAILS["26_inline_text_parts.eml"] = lines(
    "From: list@example.com",
    "To: member@example.org",
    "Subject: digest of parts",
    "Date: Fri, 26 Jul 2024 08:00:00 +0000",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=\"in26\"",
    "",
    "--in26",
    "Content-Type: text/plain; charset=utf-8",
    "",
    "One",
    "--in26",
    "Content-Type: text/html; charset=utf-8",
    "",
    "<p>One</p>",
    "--in26",
    "Content-Type: text/plain; charset=utf-8",
    "Content-Disposition: inline",
    "",
    "Two",
    "--in26",
    "Content-Type: text/html; charset=utf-8",
    "",
    "<p>Two</p>",
    "--in26",
    "Content-Type: text/plain; charset=us-ascii",
    "Content-Transfer-Encoding: quoted-printable",
    "",
    "list footer=3D unsubscribe",
    "--in26--",
)

# 27: multipart/digest: parts without Content-Type are attached messages.
d1 = lines(
    "From: first@example.com",
    "Subject: first of the digest",
    "",
    "first body",
)[:-2]
d2 = lines(
    "From: second@example.com",
    "Subject: second of the digest",
    "Content-Type: text/plain; charset=utf-8",
    "",
    "second body",
)[:-2]
expect("27_first.eml", d1)
expect("27_second.eml", d2)
MAILS["27_digest.eml"] = lines(
    "From: digest@example.com",
    "To: reader@example.org",
    "Subject: Digest, Vol 27",
    "Date: Sat, 27 Jul 2024 07:27:00 +0000",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=\"outer27\"",
    "",
    "--outer27",
    "Content-Type: text/plain; charset=utf-8",
    "",
    "Today's topics: two",
    "--outer27",
    "Content-Type: multipart/digest; boundary=\"dig27\"",
    "",
    "--dig27",
    "",
) + d1 + lines(
    "",
    "--dig27",
    "",
) + d2 + lines(
    "",
    "--dig27--",
    "--outer27--",
)

# 28: RFC 2231 boundaries (one extended value, one in continuations); the
# bodies hold lines starting with "--" that are not delimiters.
r28 = b"report with\r\n-- \r\na dashed line\r\n"
expect("28_r.txt", r28)
MAILS["28_rfc2231_boundary.eml"] = lines(
    "From: ann@example.com",
    "To: ben@example.org",
    "Subject: encoded boundary",
    "Date: Sun, 28 Jul 2024 12:28:00 +0000",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed;",
    " boundary*=us-ascii'en'outer%2D28",
    "",
    "--outer-28",
    "Content-Type: text/plain; charset=utf-8",
    "",
    "Hello",
    "-- ",
    "--signature line",
    "--outer-28",
    "Content-Type: multipart/related;",
    " boundary*0*=us-ascii''inner%2D;",
    " boundary*1=\"28\"",
    "",
    "--inner-28",
    "Content-Type: application/octet-stream; name=\"r.txt\"",
    "Content-Transfer-Encoding: base64",
    "",
) + b64(r28) + CRLF + lines(
    "--inner-28--",
    "--outer-28--",
)

# 29: a stored mail in mbox form: the envelope line comes first.
a29 = b"mbox attachment\n"
expect("29_a.txt", a29)
MAILS["29_mbox_from_line.eml"] = lines(
    "From alice@example.com Mon Jul 29 10:00:00 2024",
    "From: Alice <alice@example.com>",
    "To: bob@example.org",
    "Subject: exported from a mailbox file",
    "Date: Mon, 29 Jul 2024 10:00:00 +0200",
    "Message-ID: <mbox-29@example.com>",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=\"mb29\"",
    "",
    "--mb29",
    "Content-Type: text/plain; charset=utf-8",
    "",
    "body of the mbox mail",
    "--mb29",
    "Content-Type: text/plain; name=\"a.txt\"",
    "Content-Disposition: attachment; filename=\"a.txt\"",
    "Content-Transfer-Encoding: base64",
    "",
) + b64(a29) + CRLF + lines("--mb29--")

# 30: empty parts: a delimiter directly followed by another delimiter, and
# one directly followed by the closing delimiter.
x30 = b"\x00\x01 after an empty part\n"
expect("30_x.bin", x30)
MAILS["30_empty_parts.eml"] = lines(
    "From: cleo@example.com",
    "To: dirk@example.org",
    "Subject: empty parts",
    "Date: Tue, 30 Jul 2024 13:30:00 +0000",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=\"e30\"",
    "",
    "--e30",
    "Content-Type: text/plain; charset=utf-8",
    "",
    "first",
    "--e30",
    "--e30",
    "Content-Type: application/octet-stream; name=\"x.bin\"",
    "Content-Transfer-Encoding: base64",
    "",
) + b64(x30) + CRLF + lines(
    "--e30",
    "--e30--",
)

# 31: a mail that is all header and ends without a final line end.
MAILS["31_header_ends_file.eml"] = lines(
    "From: Edda <edda@example.com>",
    "To: finn@example.org",
    "Subject: header only",
    "Message-ID: <header-31@example.com>",
)[:-2] + CRLF + b"Date: Wed, 31 Jul 2024 14:31:00 +0000"

# 32: lone CR line ends: the attached message is kept whole, as with any
# other line end.
inner32 = b"From: gus@example.com\rSubject: inner\r\rinner body"
expect("32_inner.eml", inner32)
MAILS["32_cr_only.eml"] = b"\r".join([
    b"From: gus@example.com",
    b"To: hana@example.org",
    b"Subject: lone CR",
    b"Date: Thu, 1 Aug 2024 15:32:00 +0000",
    b"MIME-Version: 1.0",
    b"Content-Type: multipart/mixed; boundary=\"cr32\"",
    b"",
    b"--cr32",
    b"Content-Type: text/plain",
    b"",
    b"cr only",
    b"--cr32",
    b"Content-Type: message/rfc822; name=\"inner.eml\"",
    b"",
    inner32,
    b"--cr32--",
    b"",
])

# 33: fifty attachments of one name; the test lowers the per-mail limit of
# saved parts to 40, so the last ten are reported instead of saved.
parts33 = b""
for i in range(1, 51):
    data = b"part %02d\n" % i
    if i <= 40:
        expect("33_p%02d.bin" % i, data)
    parts33 += lines(
        "--same33",
        "Content-Type: application/octet-stream; name=\"p.bin\"",
        "Content-Transfer-Encoding: base64",
        "",
    ) + b64(data) + CRLF
MAILS["33_same_name_parts.eml"] = lines(
    "From: ida@example.com",
    "To: jon@example.org",
    "Subject: fifty parts",
    "Date: Fri, 2 Aug 2024 16:33:00 +0000",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=\"same33\"",
    "",
    "--same33",
    "Content-Type: text/plain",
    "",
    "fifty parts of one name",
) + parts33 + lines("--same33--")

# 34: a boundary is declared but the delimiters use another one.
MAILS["34_missing_boundary.eml"] = lines(
    "From: kai@example.com",
    "To: lea@example.org",
    "Subject: wrong boundary",
    "Date: Sat, 3 Aug 2024 17:34:00 +0000",
    "MIME-Version: 1.0",
    "Content-Type: multipart/mixed; boundary=\"declared34\"",
    "",
    "The text before the first delimiter.",
    "",
    "--other34",
    "Content-Type: text/plain",
    "",
    "inside a part nobody declared",
    "--other34--",
)


def main():
    for old in os.listdir(ROOT):
        if old.endswith(".eml"):
            os.remove(os.path.join(ROOT, old))
    for name, data in sorted(MAILS.items()):
        with open(os.path.join(ROOT, name), "wb") as f:
            f.write(data)
    print("wrote %d mails to %s" % (len(MAILS), os.path.normpath(ROOT)))


if __name__ == "__main__":
    main()
