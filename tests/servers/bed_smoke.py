#!/usr/bin/env python3
"""Smoke test of the Tavix mail-server test bed (Python stdlib only).

Needs a running bed (bed.sh start; under CTest the "mailbed" fixture) and
finds it through TAVIX_BED_DIR (default /tmp/tavix-bed) -> bed.json.
Every connection goes to 127.0.0.1; TLS is verified against the test CA,
host names included.
"""

import imaplib
import json
import os
import poplib
import re
import smtplib
import socket
import ssl
import subprocess
import sys
import threading
import time
import unittest
import uuid

BED_DIR = os.environ.get("TAVIX_BED_DIR", "/tmp/tavix-bed")
with open(os.path.join(BED_DIR, "bed.json"), encoding="utf-8") as _f:
    BED = json.load(_f)

HOST = BED["host"]
assert HOST == "127.0.0.1"
PORTS = BED["ports"]
USERS = BED["users"]
ALICE, BOB, CAROL = (u["address"] for u in USERS)
PW = {u["address"]: u["password"] for u in USERS}
TIMEOUT = 10
POLL_SECONDS = 30

SENT, TRASH, JUNK = "&XfJT0ZAB-", "&XfJSIJZk-", "&V4NXPpCuTvY-"


def ctx():
    c = ssl.create_default_context(cafile=BED["ca_file"])
    assert c.check_hostname and c.verify_mode == ssl.CERT_REQUIRED
    return c


def bed_sh(*args, input_bytes=None):
    r = subprocess.run([BED["bed_sh"], *args], input=input_bytes, capture_output=True, timeout=60,
                       env=dict(os.environ, TAVIX_BED_DIR=BED_DIR))
    if r.returncode != 0:
        raise AssertionError("bed.sh %s failed (%d): %s" % (" ".join(args), r.returncode,
                                                             r.stderr.decode(errors="replace")))
    return r.stdout.decode("utf-8", errors="replace")


def imap_login(port, user, password, tls="starttls"):
    if tls == "implicit":
        m = imaplib.IMAP4_SSL(HOST, port, ssl_context=ctx(), timeout=TIMEOUT)
    else:
        m = imaplib.IMAP4(HOST, port, timeout=TIMEOUT)
        if tls == "starttls":
            m.starttls(ssl_context=ctx())
    try:
        m.login(user, password)
    except BaseException:
        m.shutdown()
        raise
    return m


def pop_login(port, user, password, tls="starttls"):
    if tls == "implicit":
        p = poplib.POP3_SSL(HOST, port, context=ctx(), timeout=TIMEOUT)
    else:
        p = poplib.POP3(HOST, port, timeout=TIMEOUT)
        if tls == "starttls":
            p.stls(context=ctx())
    try:
        p.user(user)
        p.pass_(password)
    except BaseException:
        p.close()
        raise
    return p


def message(frm, to, subject, body="Hello from the Tavix bed smoke test.\r\n", extra=""):
    return ("From: <%s>\r\nTo: <%s>\r\n%sSubject: %s\r\nMessage-ID: <%s@tavix.test>\r\n"
            "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n%s"
            % (frm, to, extra, subject, uuid.uuid4().hex, body)).encode("utf-8")


def parse_list(lines):
    out = {}
    for raw in lines:
        line = raw.decode("utf-8") if isinstance(raw, bytes) else raw
        m = re.match(r'\((?P<flags>[^)]*)\) (?:"(?P<sep>[^"]*)"|NIL) (?P<name>.+)$', line)
        assert m, line
        name = m.group("name")
        if name.startswith('"'):
            name = name[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        out[name] = (m.group("sep"), m.group("flags").split())
    return out


class Bed(unittest.TestCase):
    # Tests of other areas use the bed at the same time: this test changes
    # no mailbox of the default accounts (they only log in, read-only), it
    # works with accounts of its own.
    @classmethod
    def setUpClass(cls):
        tag = uuid.uuid4().hex[:8]
        cls.U1 = "smoke-%s-a@tavix.test" % tag
        cls.U2 = "smoke-%s-b@tavix.test" % tag
        for u in (cls.U1, cls.U2):
            PW[u] = "S %s:%s@%%" % (u[:3], uuid.uuid4().hex[:6])
            assert bed_sh("adduser", u, PW[u]).strip() == u

    # -- TLS and certificates ----------------------------------------------
    def test_certificate_names_verified(self):
        # IP SAN (connect to 127.0.0.1) and DNS SAN (name "localhost")
        for name in ("127.0.0.1", "localhost"):
            with socket.create_connection((HOST, PORTS["imaps"]), timeout=TIMEOUT) as s:
                with ctx().wrap_socket(s, server_hostname=name) as t:
                    self.assertTrue(t.version().startswith("TLSv1."))
        # a name the certificate does not carry is refused
        with socket.create_connection((HOST, PORTS["imaps"]), timeout=TIMEOUT) as s:
            with self.assertRaises(ssl.SSLCertVerificationError):
                ctx().wrap_socket(s, server_hostname="mail.tavix.test")
        # a context that trusts something else refuses the bed's certificate
        with socket.create_connection((HOST, PORTS["submissions"]), timeout=TIMEOUT) as s:
            c = ssl.create_default_context(cafile=os.path.join(BED["ca_dir"], "untrusted", "server.pem"))
            with self.assertRaises(ssl.SSLCertVerificationError):
                c.wrap_socket(s, server_hostname="localhost")

    def test_untrusted_certificate_refused(self):
        udir = os.path.join(BED["ca_dir"], "untrusted")
        sctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        sctx.load_cert_chain(os.path.join(udir, "server.pem"), os.path.join(udir, "server.key"))
        lsock = socket.create_server((HOST, 0))
        lsock.settimeout(TIMEOUT)
        port = lsock.getsockname()[1]

        def serve():
            try:
                conn, _ = lsock.accept()
                with conn:
                    try:
                        sctx.wrap_socket(conn, server_side=True)
                    except (ssl.SSLError, OSError):
                        pass
            except OSError:
                pass

        th = threading.Thread(target=serve, daemon=True)
        th.start()
        try:
            with socket.create_connection((HOST, port), timeout=TIMEOUT) as s:
                with self.assertRaises(ssl.SSLCertVerificationError):
                    ctx().wrap_socket(s, server_hostname="localhost")
        finally:
            th.join(TIMEOUT)
            lsock.close()

    # -- logins on every port ----------------------------------------------
    def test_imap_logins(self):
        m = imaplib.IMAP4(HOST, PORTS["imap"], timeout=TIMEOUT)
        self.assertIn("STARTTLS", m.capabilities)
        self.assertNotIn("LOGINDISABLED", m.capabilities)
        m.login(ALICE, PW[ALICE])          # plain text login on the plain port
        m.logout()
        for tls, port in (("starttls", PORTS["imap"]), ("implicit", PORTS["imaps"])):
            m = imap_login(port, ALICE, PW[ALICE], tls)
            self.assertEqual(m.select("INBOX", readonly=True)[0], "OK")
            m.logout()
        # carol's password holds '@', ':', ' ' and '%'
        imap_login(PORTS["imaps"], CAROL, PW[CAROL], "implicit").logout()

    def test_pop3_logins(self):
        p = poplib.POP3(HOST, PORTS["pop3"], timeout=TIMEOUT)
        self.assertIn("STLS", p.capa())
        p.user(BOB)
        p.pass_(PW[BOB])
        p.quit()
        for tls, port in (("starttls", PORTS["pop3"]), ("implicit", PORTS["pop3s"])):
            p = pop_login(port, BOB, PW[BOB], tls)
            p.stat()
            p.quit()
        pop_login(PORTS["pop3s"], CAROL, PW[CAROL], "implicit").quit()

    def test_smtp_logins(self):
        s = smtplib.SMTP(HOST, PORTS["submission"], timeout=TIMEOUT)
        s.ehlo()
        self.assertTrue(s.has_extn("starttls"))
        s.starttls(context=ctx())
        s.ehlo()
        self.assertIn("PLAIN", s.esmtp_features.get("auth", "").upper())
        s.login(ALICE, PW[ALICE])
        s.quit()
        s = smtplib.SMTP_SSL(HOST, PORTS["submissions"], context=ctx(), timeout=TIMEOUT)
        s.login(CAROL, PW[CAROL])
        s.quit()

    def test_wrong_password_fails(self):
        with self.assertRaises(imaplib.IMAP4.error):
            imap_login(PORTS["imap"], self.U1, "wrong-password", "starttls")
        with self.assertRaises(imaplib.IMAP4.error):
            imap_login(PORTS["imaps"], self.U1, "wrong-password", "implicit")
        with self.assertRaises(poplib.error_proto):
            pop_login(PORTS["pop3"], self.U1, "wrong-password", "starttls")
        with self.assertRaises(poplib.error_proto):
            pop_login(PORTS["pop3s"], self.U1, "wrong-password", "implicit")
        with self.assertRaises(imaplib.IMAP4.error):
            imap_login(PORTS["imaps"], "nobody@tavix.test", "whatever", "implicit")
        for port, implicit in ((PORTS["submission"], False), (PORTS["submissions"], True)):
            if implicit:
                s = smtplib.SMTP_SSL(HOST, port, context=ctx(), timeout=TIMEOUT)
            else:
                s = smtplib.SMTP(HOST, port, timeout=TIMEOUT)
                s.starttls(context=ctx())
            s.ehlo()
            s.user, s.password = self.U1, "wrong-password"
            for mech in ("PLAIN", "LOGIN"):
                with self.assertRaises(smtplib.SMTPAuthenticationError):
                    s.auth(mech, getattr(s, "auth_" + mech.lower()))
            s.close()

    # -- folders -------------------------------------------------------------
    def test_folders(self):
        m = imap_login(PORTS["imaps"], self.U1, PW[self.U1], "implicit")
        try:
            typ, lines = m.list('""', "*")
            self.assertEqual(typ, "OK")
            boxes = parse_list(lines)
            for name, flag in (("Drafts", "\\Drafts"), (SENT, "\\Sent"), (TRASH, "\\Trash"), (JUNK, "\\Junk")):
                self.assertIn(name, boxes, "folder %s missing in %s" % (name, sorted(boxes)))
                self.assertEqual(boxes[name][0], "/")
                self.assertIn(flag, boxes[name][1])
            self.assertIn("INBOX", boxes)
            typ, lines = m.lsub('""', "*")
            subscribed = parse_list(lines)
            for name in ("Drafts", SENT, TRASH, JUNK):
                self.assertIn(name, subscribed)
            # hierarchy with "/"
            self.assertEqual(m.create("Archive/2024")[0], "OK")
            boxes = parse_list(m.list('""', "Archive*")[1])
            self.assertIn("Archive/2024", boxes)
            self.assertIn("Archive", boxes)
            self.assertEqual(m.select("Archive/2024")[0], "OK")
            m.close()
            self.assertEqual(m.delete("Archive/2024")[0], "OK")
            self.assertEqual(m.delete("Archive")[0], "OK")
        finally:
            m.logout()

    # -- mail flow -----------------------------------------------------------
    def _wait_pop(self, user, subjects):
        deadline = time.time() + POLL_SECONDS
        missing = set(subjects)
        while time.time() < deadline:
            p = pop_login(PORTS["pop3s"], user, PW[user], "implicit")
            try:
                count = p.stat()[0]
                for i in range(1, count + 1):
                    head = b"\n".join(p.top(i, 0)[1]).decode("utf-8", "replace")
                    for s in list(missing):
                        if ("Subject: " + s) in head:
                            missing.discard(s)
            finally:
                p.quit()
            if not missing:
                return
            time.sleep(0.3)
        self.fail("not received over POP3 within %ds: %s" % (POLL_SECONDS, sorted(missing)))

    def _wait_imap(self, user, subjects):
        deadline = time.time() + POLL_SECONDS
        missing = set(subjects)
        m = imap_login(PORTS["imap"], user, PW[user], "starttls")
        try:
            while time.time() < deadline:
                m.select("INBOX", readonly=True)
                for s in list(missing):
                    typ, data = m.search(None, "HEADER", "Subject", "\"%s\"" % s)
                    if typ == "OK" and data[0].split():
                        num = data[0].split()[-1]
                        typ, msg = m.fetch(num, "(BODY.PEEK[])")
                        raw = msg[0][1]
                        self.assertIn(b"\r\n\r\n", raw)
                        self.assertIn(b"Hello from the Tavix bed smoke test.", raw)
                        missing.discard(s)
                if not missing:
                    return
                time.sleep(0.3)
        finally:
            m.logout()
        self.fail("not received over IMAP within %ds: %s" % (POLL_SECONDS, sorted(missing)))

    def test_send_and_receive(self):
        tag = uuid.uuid4().hex[:10]
        subj1 = "smoke submission %s" % tag
        subj2 = "smoke submissions %s" % tag

        s = smtplib.SMTP(HOST, PORTS["submission"], timeout=TIMEOUT)
        s.starttls(context=ctx())
        s.login(self.U1, PW[self.U1])
        self.assertEqual(s.sendmail(self.U1, [self.U2], message(self.U1, self.U2, subj1)), {})
        # relaying anywhere else is refused, also when authenticated
        with self.assertRaises(smtplib.SMTPRecipientsRefused) as cm:
            s.sendmail(self.U1, ["someone@example.com"], message(self.U1, "someone@example.com", "relay"))
        self.assertEqual(cm.exception.recipients["someone@example.com"][0], 554)
        # unknown users of the bed's own domain are refused at RCPT time
        with self.assertRaises(smtplib.SMTPRecipientsRefused):
            s.sendmail(self.U1, ["nobody-%s@tavix.test" % tag], message(self.U1, "nobody@tavix.test", "x"))
        s.quit()

        s = smtplib.SMTP_SSL(HOST, PORTS["submissions"], context=ctx(), timeout=TIMEOUT)
        s.login(CAROL, PW[CAROL])
        self.assertEqual(s.sendmail(CAROL, [self.U2], message(CAROL, self.U2, subj2)), {})
        s.quit()

        self._wait_pop(self.U2, [subj1, subj2])
        self._wait_imap(self.U2, [subj1, subj2])

    def test_unauthenticated_submission_refused(self):
        s = smtplib.SMTP(HOST, PORTS["submission"], timeout=TIMEOUT)
        s.starttls(context=ctx())
        with self.assertRaises((smtplib.SMTPRecipientsRefused, smtplib.SMTPSenderRefused)):
            s.sendmail(self.U1, [self.U2], message(self.U1, self.U2, "no auth"))
        s.quit()

    # -- helpers of bed.sh -----------------------------------------------
    def test_adduser_save_fetch(self):
        tag = uuid.uuid4().hex[:8]
        user = "smoke-%s@tavix.test" % tag
        password = "Pw %s:x" % tag
        self.assertEqual(bed_sh("adduser", user, password).strip(), user)
        PW[user] = password
        imap_login(PORTS["imaps"], user, password, "implicit").logout()

        path = os.path.join(BED_DIR, "smoke-%s.eml" % tag)
        with open(path, "wb") as f:
            f.write(message(user, user, "saved %s" % tag))
        try:
            bed_sh("save", user, SENT, path)          # modified UTF-7 name
            bed_sh("save", user, "INBOX", path)
        finally:
            os.unlink(path)
        out = bed_sh("fetch", user, "mailbox hdr.subject", "all")
        self.assertIn("saved %s" % tag, out)
        self.assertIn("已发送", out)
        self.assertIn(SENT, bed_sh("list", user).split())

        m = imap_login(PORTS["imaps"], user, password, "implicit")
        try:
            typ, data = m.select(SENT, readonly=True)
            self.assertEqual((typ, data[0]), ("OK", b"1"))
        finally:
            m.logout()

        # the new user gets mail through Postfix right away
        s = smtplib.SMTP_SSL(HOST, PORTS["submissions"], context=ctx(), timeout=TIMEOUT)
        s.login(ALICE, PW[ALICE])
        s.sendmail(ALICE, [user], message(ALICE, user, "to new user %s" % tag))
        s.quit()
        self._wait_imap(user, ["to new user %s" % tag])

    def test_adduser_repassword_within_a_second(self):
        # Same-length passwords set right after each other: each one must
        # be the one that logs in when adduser returns.
        tag = uuid.uuid4().hex[:8]
        user = "smoke-%s-r@tavix.test" % tag
        passwords = ["Pw-%s-%d" % (tag, i) for i in range(3)]
        for pw in passwords:
            self.assertEqual(bed_sh("adduser", user, pw).strip(), user)
            imap_login(PORTS["imaps"], user, pw, "implicit").logout()
        PW[user] = passwords[-1]
        for old in passwords[:-1]:
            with self.assertRaises(imaplib.IMAP4.error):
                imap_login(PORTS["imaps"], user, old, "implicit")

    def test_logins_are_logged(self):
        user = self.U2
        imap_login(PORTS["imaps"], user, PW[user], "implicit").logout()
        pop_login(PORTS["pop3s"], user, PW[user], "implicit").quit()
        deadline = time.time() + 5
        while True:
            with open(BED["logs"]["dovecot"], encoding="utf-8", errors="replace") as f:
                log = f.read()
            ok = ("imap-login: Info: Login: user=<%s>" % user in log
                  and "pop3-login: Info: Login: user=<%s>" % user in log)
            if ok or time.time() > deadline:
                break
            time.sleep(0.2)
        self.assertTrue(ok, "logins of %s not in %s" % (user, BED["logs"]["dovecot"]))
        self.assertNotIn(PW[user], log)

    # -- the recording sink --------------------------------------------------
    def _sink_record(self, marker):
        deadline = time.time() + POLL_SECONDS
        while time.time() < deadline:
            for name in sorted(os.listdir(BED["sink_dir"])):
                if not name.endswith(".json"):
                    continue
                with open(os.path.join(BED["sink_dir"], name), encoding="utf-8") as f:
                    meta = json.load(f)
                with open(os.path.join(BED["sink_dir"], meta["eml"]), "rb") as f:
                    data = f.read()
                if marker.encode() in data:
                    return meta, data
            time.sleep(0.1)
        self.fail("no sink record with %s" % marker)

    def test_sink_records_exact_bytes(self):
        tag = uuid.uuid4().hex[:10]
        body = "line one\r\n.line starting with a dot\r\n..two dots\r\nlast line %s\r\n" % tag
        msg = message("sender@example.org", "rcpt@example.net", "sink %s" % tag, body=body)
        s = smtplib.SMTP(HOST, PORTS["sink"], timeout=TIMEOUT)
        s.starttls(context=ctx())
        s.login("anyone", "anything")
        s.sendmail("sender@example.org", ["rcpt@example.net", "other@example.com"], msg)
        s.quit()
        meta, data = self._sink_record("last line %s" % tag)
        self.assertEqual(data, msg)                      # exact bytes, dots unstuffed
        self.assertNotIn(b"\n", data.replace(b"\r\n", b""))
        self.assertFalse(meta["bare_lf"])
        self.assertEqual(meta["mail_from"], "sender@example.org")
        self.assertEqual(meta["rcpt_to"], ["rcpt@example.net", "other@example.com"])
        self.assertTrue(meta["tls"])
        self.assertEqual(meta["auth_user"], "anyone")

    def test_sink_shows_bare_lf(self):
        tag = uuid.uuid4().hex[:10]
        with socket.create_connection((HOST, PORTS["sink"]), timeout=TIMEOUT) as sock:
            f = sock.makefile("rb")

            def cmd(line, code):
                if line is not None:
                    sock.sendall(line)
                while True:
                    reply = f.readline()
                    if reply[3:4] != b"-":
                        break
                self.assertTrue(reply.startswith(code), reply)

            cmd(None, b"220")
            cmd(b"EHLO test\r\n", b"250")
            cmd(b"MAIL FROM:<a@example.org>\r\n", b"250")
            cmd(b"RCPT TO:<b@example.org>\r\n", b"250")
            cmd(b"DATA\r\n", b"354")
            cmd(b"Subject: bare\nX-Tag: " + tag.encode() + b"\r\n\r\nbody\n.\r\n", b"250")
            cmd(b"QUIT\r\n", b"221")
        meta, data = self._sink_record(tag)
        self.assertTrue(meta["bare_lf"])
        self.assertEqual(data, b"Subject: bare\nX-Tag: " + tag.encode() + b"\r\n\r\nbody\n")
        self.assertFalse(meta["tls"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
