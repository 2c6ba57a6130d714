#!/usr/bin/env python3
"""A mail server that answers normally and then goes silent (Python stdlib only).

POP3, IMAP or SMTP on 127.0.0.1, with TLS from the first byte when
--tls-cert/--tls-key are given (the test CA's server.pem). It serves
--mails generated mails (IMAP: in the folders of --folders, each holding
them all) and, at the step --silent-at names, stops answering: it reads and
logs what the client still sends, but never writes another byte, until the
client closes the connection or the fake ends (--max-seconds).

Steps:
  none          never silent
  handshake     the connection is taken, the TLS handshake never answered
  greeting      no greeting
  login         the login is accepted, the next command gets no answer
  CMD:N         the N-th CMD of a connection gets no answer
                (POP3: RETR, LIST, UIDL; IMAP: FETCH, SELECT, SEARCH, LIST;
                SMTP: MAIL, RCPT, DATA)
  CMD:N:half    its answer starts, half of it comes, then nothing
                (RETR, FETCH)
  DATA:N:end    SMTP: the message is taken, its final dot gets no answer

The silence comes --times times (default once, counted over the fake's
life); later connections are answered as if nothing happened, so a test can
see the next run complete.

--log gets one line per event, "<seconds since the epoch> <connection>
<what>": CONNECT, every line received (C <line>), SILENT <step> when the
silence begins, CLOSED when the client has closed its side, and SENT <n>
for each mail SMTP accepted. Commands named in the IMAP part come from
imap_fake.py beside this file.
"""

import argparse
import base64
import os
import socket
import socketserver
import ssl
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import imap_fake  # noqa: E402

LOCK = threading.Lock()


class Silence(Exception):
    """Raised where the fake stops answering."""


class Plan:
    def __init__(self, step, times):
        self.kind = "none"
        self.command = ""
        self.nth = 0
        self.how = "reply"
        self.left = times
        if step in ("none", "handshake", "greeting", "login"):
            self.kind = step
        else:
            parts = step.split(":")
            self.kind = "command"
            self.command = parts[0].upper()
            self.nth = int(parts[1]) if len(parts) > 1 else 1
            self.how = parts[2] if len(parts) > 2 else "reply"

    def take(self, kind, command="", count=0, how="reply"):
        """True when the silence comes here (and is used up)."""
        with LOCK:
            if self.left <= 0 or self.kind != kind:
                return False
            if kind == "command" and (self.command != command or self.nth != count or self.how != how):
                return False
            self.left -= 1
            return True


def mail_text(i, size, user):
    """Mail i (1-based) of about `size` bytes, CR LF line ends, no line starting with a dot."""
    head = ("From: Sender %d <sender%d@fake.test>\r\n"
            "To: %s\r\n"
            "Subject: Silent fake mail %d\r\n"
            "Date: Tue, 5 Mar 2024 14:%02d:09 +0800\r\n"
            "Message-ID: <silent-%d@fake.test>\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=utf-8\r\n"
            "\r\n" % (i, i, user, i, i % 60, i))
    line = ("mail %d " % i + "abcdefghijklmnopqrstuvwxyz" * 3)[:76] + "\r\n"
    body = ""
    while len(head) + len(body) + len(line) + 30 <= size:
        body += line
    body += "End of silent fake mail %d.\r\n" % i
    return (head + body).encode()


class Common:
    """What the three protocol handlers share: the log, the silence."""

    def note(self, what):
        with LOCK, open(self.server.args.log, "a", encoding="utf-8", errors="replace") as f:
            f.write("%.3f %d %s\n" % (time.time(), self.cid, what))

    def start_connection(self):
        with LOCK:
            self.server.connections += 1
            self.cid = self.server.connections
        self.note("CONNECT")

    def raw_recv(self, n):
        # Below TLS when the handshake never happened.
        return socket.socket.recv(self.request, n)

    def stay_silent(self, why, raw=False):
        self.note("SILENT " + why)
        self.request.settimeout(self.server.args.max_seconds)
        try:
            while True:
                data = self.raw_recv(65536) if raw else self.request.recv(65536)
                if not data:
                    break
                for line in data.decode("utf-8", "replace").splitlines():
                    self.note("C " + line)
        except (OSError, ssl.SSLError):
            pass
        self.note("CLOSED")

    def handshake(self):
        """True when the connection may go on (TLS set up, or plain)."""
        plan = self.server.plan
        if isinstance(self.request, ssl.SSLSocket):
            if plan.take("handshake"):
                self.stay_silent("handshake", raw=True)
                return False
            self.request.do_handshake()
        if plan.take("greeting"):
            self.stay_silent("greeting")
            return False
        return True


class LineHandler(Common, socketserver.StreamRequestHandler):
    """POP3 and SMTP: a line in, an answer out."""

    def setup(self):
        super().setup()
        self.start_connection()
        self.counts = {}

    def send(self, data):
        if isinstance(data, str):
            data = data.encode()
        self.wfile.write(data)
        self.wfile.flush()

    def readline(self):
        raw = self.rfile.readline(65536)
        if not raw:
            return None
        line = raw.decode("utf-8", "replace").rstrip("\r\n")
        self.note("C " + line)
        return line

    def count(self, word):
        self.counts[word] = self.counts.get(word, 0) + 1
        return self.counts[word]

    def handle(self):
        self.request.settimeout(self.server.args.max_seconds)
        try:
            if not self.handshake():
                return
            self.rfile = self.request.makefile("rb")
            self.wfile = self.request.makefile("wb")
            if self.server.args.protocol == "pop3":
                self.pop3()
            else:
                self.smtp()
            self.note("CLOSED")
        except Silence as s:
            self.stay_silent(str(s))
        except (OSError, ssl.SSLError):
            self.note("CLOSED")

    def silent_if(self, word, n, how="reply"):
        if self.server.plan.take("command", word, n, how):
            raise Silence("%s:%d:%s" % (word, n, how))

    # -------------------------------------------------------------- POP3
    def pop3(self):
        a = self.server.args
        mails = self.server.mails
        self.send("+OK silent fake ready\r\n")
        authed = False
        user = ""
        while True:
            line = self.readline()
            if line is None:
                return
            parts = line.split()
            word = parts[0].upper() if parts else ""
            n = self.count(word)
            if authed and self.server.plan.take("login"):
                raise Silence("login")
            if word == "CAPA":
                self.send("+OK\r\nUSER\r\nUIDL\r\nTOP\r\n.\r\n")
            elif word == "USER":
                user = line[5:]
                self.send("+OK\r\n")
            elif word == "PASS":
                if user == a.user and line[5:] == a.password:
                    authed = True
                    self.send("+OK logged in\r\n")
                else:
                    self.send("-ERR [AUTH] wrong user or password\r\n")
            elif word == "QUIT":
                self.send("+OK bye\r\n")
                return
            elif not authed:
                self.send("-ERR log in first\r\n")
            elif word == "STAT":
                self.send("+OK %d %d\r\n" % (len(mails), sum(len(m) for m in mails)))
            elif word in ("LIST", "UIDL"):
                self.silent_if(word, n)
                rows = ["%d %s" % (i + 1, len(m) if word == "LIST" else "silent-uid-%d" % (i + 1))
                        for i, m in enumerate(mails)]
                if len(parts) > 1:
                    i = int(parts[1])
                    self.send("+OK %s\r\n" % rows[i - 1] if 0 < i <= len(rows) else "-ERR no such mail\r\n")
                else:
                    self.send("+OK\r\n" + "".join(r + "\r\n" for r in rows) + ".\r\n")
            elif word in ("RETR", "TOP"):
                i = int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 0
                if not 0 < i <= len(mails):
                    self.send("-ERR no such mail\r\n")
                    continue
                self.silent_if(word, n)
                raw = mails[i - 1]
                if word == "TOP":
                    raw = raw[: raw.find(b"\r\n\r\n") + 4]
                reply = b"+OK %d octets\r\n" % len(raw) + raw + b".\r\n"
                if self.server.plan.take("command", word, n, "half"):
                    self.send(reply[: len(reply) // 2])
                    raise Silence("%s:%d:half" % (word, n))
                self.send(reply)
            elif word in ("NOOP", "RSET", "DELE"):
                self.send("+OK\r\n")
            else:
                self.send("-ERR unknown command\r\n")

    # -------------------------------------------------------------- SMTP
    def smtp(self):
        a = self.server.args
        self.send("220 silent fake ESMTP\r\n")
        authed = False
        while True:
            line = self.readline()
            if line is None:
                return
            word = line.split(" ", 1)[0].upper()
            n = self.count(word)
            if authed and self.server.plan.take("login"):
                raise Silence("login")
            if word in ("EHLO", "HELO"):
                self.send("250-silent fake\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n")
            elif word == "AUTH":
                authed = True
                mech = line.split()[1].upper() if len(line.split()) > 1 else ""
                if mech == "LOGIN":
                    self.send("334 VXNlcm5hbWU6\r\n")
                    self.readline()
                    self.send("334 UGFzc3dvcmQ6\r\n")
                    self.readline()
                elif len(line.split()) < 3:
                    self.send("334 \r\n")
                    self.readline()
                self.send("235 2.7.0 accepted\r\n")
            elif word in ("MAIL", "RCPT"):
                self.silent_if(word, n)
                self.send("250 ok\r\n")
            elif word == "DATA":
                self.silent_if(word, n)
                self.send("354 go on\r\n")
                while True:
                    body = self.readline()
                    if body is None:
                        return
                    if body == ".":
                        break
                if self.server.plan.take("command", "DATA", n, "end"):
                    raise Silence("DATA:%d:end" % n)
                with LOCK:
                    self.server.accepted += 1
                    accepted = self.server.accepted
                self.note("SENT %d" % accepted)
                self.send("250 2.0.0 queued\r\n")
            elif word in ("RSET", "NOOP"):
                self.send("250 ok\r\n")
            elif word == "QUIT":
                self.send("221 bye\r\n")
                return
            else:
                self.send("502 unknown command\r\n")


class ImapHandler(Common, imap_fake.Handler):
    """IMAP: the scripted fake's commands, with the silence on top."""

    def setup(self):
        self.server.logfile = os.devnull   # this fake keeps its own log
        super().setup()
        self.start_connection()
        self.counts = {}
        self.silent_next = False
        self.half_next = None

    def log(self, line):
        self.note("C " + line)

    def send(self, data):
        if self.half_next:
            why, self.half_next = self.half_next, None
            self.request.sendall(data[: len(data) // 2])
            raise Silence(why)
        self.request.sendall(data)

    def handle(self):
        self.request.settimeout(self.server.args.max_seconds)
        try:
            if not self.handshake():
                return
            self.request.do_handshake = lambda: None   # done above
            super().handle()
            self.note("CLOSED")
        except Silence as s:
            self.stay_silent(str(s))

    def dispatch(self, tag, cmd, args, literal):
        plan = self.server.plan
        word = cmd.split(" ")[-1]   # "UID FETCH" counts as FETCH
        n = self.counts[word] = self.counts.get(word, 0) + 1
        if self.authed and plan.take("login"):
            raise Silence("login")
        if plan.take("command", word, n):
            raise Silence("%s:%d:reply" % (word, n))
        if plan.take("command", word, n, "half"):
            self.half_next = "%s:%d:half" % (word, n)
        return super().dispatch(tag, cmd, args, literal)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def imap_script(a, mails):
    folders = [f for f in a.folders.split(",") if f]
    return {"user": a.user, "password": a.password, "capabilities": "IMAP4rev1 UIDPLUS",
            "mailboxes": {f: [{"uid": i + 1, "flags": [], "raw_b64": base64.b64encode(m).decode()}
                              for i, m in enumerate(mails)] for f in folders}}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--protocol", choices=["pop3", "imap", "smtp"], required=True)
    ap.add_argument("--silent-at", default="none")
    ap.add_argument("--times", type=int, default=1)
    ap.add_argument("--mails", type=int, default=6)
    ap.add_argument("--mail-bytes", type=int, default=2000)
    ap.add_argument("--folders", default="INBOX", help="IMAP: folders that hold the mails, separated by ','")
    ap.add_argument("--user", default="user@fake.test")
    ap.add_argument("--password", default="fake-Pw-1")
    ap.add_argument("--port", type=int, default=0, help="0: a free one")
    ap.add_argument("--port-file", required=True, help="the chosen port is written here")
    ap.add_argument("--log", required=True)
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
    ap.add_argument("--max-seconds", type=float, default=180.0)
    a = ap.parse_args()

    mails = [mail_text(i + 1, a.mail_bytes, a.user) for i in range(a.mails)]
    handler = ImapHandler if a.protocol == "imap" else LineHandler
    srv = Server(("127.0.0.1", a.port), handler)
    if a.tls_cert:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(a.tls_cert, a.tls_key)
        srv.socket = ctx.wrap_socket(srv.socket, server_side=True, do_handshake_on_connect=False)
    srv.args = a
    srv.plan = Plan(a.silent_at, a.times)
    srv.mails = mails
    srv.connections = 0
    srv.accepted = 0
    if a.protocol == "imap":
        srv.state = imap_fake.State(imap_script(a, mails))
        srv.transcript = None
        srv.idle = a.max_seconds
    open(a.log, "w").close()
    tmp = a.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(srv.server_address[1]))
    os.replace(tmp, a.port_file)

    threading.Thread(target=srv.serve_forever, daemon=True).start()
    try:
        time.sleep(a.max_seconds)
    except KeyboardInterrupt:
        pass
    srv.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
