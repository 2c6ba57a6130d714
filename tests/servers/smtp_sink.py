#!/usr/bin/env python3
"""A small recording SMTP sink for the Tavix test bed (Python stdlib only).

Accepts any MAIL FROM / RCPT TO, optionally offers STARTTLS (or speaks TLS from
the first byte with --implicit-tls) with the test certificate and AUTH
PLAIN/LOGIN (any credentials are accepted), and writes every transaction into
--dir as two files:

  <id>.eml   the bytes exactly as transmitted in DATA, after dot-unstuffing
             only (line ends are kept as the client sent them)
  <id>.json  the envelope and session facts:
             {"id", "mail_from", "rcpt_to": [...], "mail_params": [...],
              "helo", "esmtp", "tls", "tls_version", "auth_mechanism",
              "auth_user", "auth_password", "peer", "received_at", "size",
              "eml", "bare_lf", "terminator"}

The .json file is written (atomically) after the .eml file, so a test polls
for *.json.  "bare_lf" is true when any line of the DATA ended in LF without
CR; "terminator" is the end-of-data line as received (normally ".\\r\\n"; a
lone ".\\n" line is accepted too so that a faulty client shows up in the record
instead of hanging).

Only loopback addresses may be bound.
"""

import argparse
import base64
import datetime
import ipaddress
import json
import os
import re
import signal
import socket
import socketserver
import ssl
import sys
import threading
import time

MAX_LINE = 1 << 20          # longest command or data line accepted
MAX_MESSAGE = 200 << 20     # largest message accepted
IDLE_TIMEOUT = 120          # seconds a client may stay silent


class Record:
    lock = threading.Lock()
    counter = 0

    @classmethod
    def next_id(cls):
        with cls.lock:
            cls.counter += 1
            return "%s-%06d-%d" % (time.strftime("%Y%m%dT%H%M%S"), cls.counter, os.getpid())


def log(msg):
    sys.stdout.write("%s smtp_sink: %s\n" % (time.strftime("%Y-%m-%d %H:%M:%S"), msg))
    sys.stdout.flush()


def parse_path(arg, keyword):
    """'FROM:<a@b> SIZE=1' -> ('a@b', ['SIZE=1']) or None."""
    m = re.match(r"(?i)%s:\s*(<[^>]*>|\S+)\s*(.*)$" % keyword, arg)
    if not m:
        return None
    addr = m.group(1)
    if addr.startswith("<") and addr.endswith(">"):
        addr = addr[1:-1]
    params = m.group(2).split() if m.group(2) else []
    return addr, params


class Session(socketserver.BaseRequestHandler):
    def setup(self):
        self.sock = self.request
        self.sock.settimeout(IDLE_TIMEOUT)
        self.rfile = self.sock.makefile("rb")
        self.tls = False
        self.helo = None
        self.esmtp = False
        self.auth_mech = None
        self.auth_user = None
        self.auth_pass = None
        self.reset()

    def reset(self):
        self.mail_from = None
        self.mail_params = []
        self.rcpt_to = []
        self.rcpt_params = []

    # -- I/O --------------------------------------------------------------
    def send(self, text):
        self.sock.sendall(text.encode("utf-8") + b"\r\n")

    def readline(self):
        line = self.rfile.readline(MAX_LINE + 1)
        if not line:
            raise EOFError
        if len(line) > MAX_LINE:
            self.send("500 5.5.2 line too long")
            raise EOFError
        return line

    def start_tls(self):
        ctx = self.server.ssl_context
        self.rfile.close()
        self.sock = ctx.wrap_socket(self.sock, server_side=True)
        self.sock.settimeout(IDLE_TIMEOUT)
        self.rfile = self.sock.makefile("rb")
        self.tls = True

    # -- session ----------------------------------------------------------
    def handle(self):
        opts = self.server.opts
        peer = self.client_address
        try:
            if opts.implicit_tls:
                self.start_tls()
            self.send("220 localhost ESMTP Tavix test sink ready")
            while True:
                raw = self.readline()
                line = raw.rstrip(b"\r\n").decode("utf-8", "replace")
                verb, _, arg = line.partition(" ")
                verb = verb.upper()
                handler = getattr(self, "do_" + verb, None)
                if handler is None:
                    self.send("502 5.5.1 command not implemented")
                    continue
                if handler(arg.strip()) is False:
                    break
        except (EOFError, ConnectionError, socket.timeout, ssl.SSLError, OSError) as e:
            if not isinstance(e, EOFError):
                log("session from %s:%d ended: %s" % (peer[0], peer[1], e))
        finally:
            try:
                self.rfile.close()
                if self.sock is not self.request:
                    self.sock.close()
            except OSError:
                pass

    def do_EHLO(self, arg):
        self.helo = arg
        self.esmtp = True
        self.reset()
        opts = self.server.opts
        lines = ["localhost greets %s" % (arg or "you"), "PIPELINING", "8BITMIME", "SMTPUTF8",
                 "ENHANCEDSTATUSCODES", "SIZE %d" % MAX_MESSAGE]
        if opts.starttls and not self.tls and not opts.implicit_tls:
            lines.append("STARTTLS")
        if opts.auth:
            lines.append("AUTH PLAIN LOGIN")
        for l in lines[:-1]:
            self.send("250-" + l)
        self.send("250 " + lines[-1])

    def do_HELO(self, arg):
        self.helo = arg
        self.esmtp = False
        self.reset()
        self.send("250 localhost")

    def do_STARTTLS(self, arg):
        if not self.server.opts.starttls or self.tls:
            self.send("502 5.5.1 STARTTLS not offered")
            return
        self.send("220 2.0.0 ready to start TLS")
        self.start_tls()
        # RFC 3207: forget everything learnt before TLS
        self.helo = None
        self.esmtp = False
        self.auth_mech = self.auth_user = self.auth_pass = None
        self.reset()

    def _b64(self, text):
        try:
            return base64.b64decode(text.encode("ascii"), validate=True)
        except Exception:
            return None

    def do_AUTH(self, arg):
        if not self.server.opts.auth:
            self.send("502 5.5.1 AUTH not offered")
            return
        if self.auth_user is not None:
            self.send("503 5.5.1 already authenticated")
            return
        mech, _, initial = arg.partition(" ")
        mech = mech.upper()
        if mech == "PLAIN":
            data = initial.strip()
            if not data:
                self.send("334 ")
                data = self.readline().strip().decode("ascii", "replace")
            if data == "*":
                self.send("501 5.7.0 authentication cancelled")
                return
            dec = self._b64(data)
            parts = dec.split(b"\0") if dec is not None else []
            if len(parts) != 3:
                self.send("501 5.5.2 bad PLAIN response")
                return
            user, password = parts[1], parts[2]
        elif mech == "LOGIN":
            if initial.strip():
                user = self._b64(initial.strip())
            else:
                self.send("334 VXNlcm5hbWU6")
                data = self.readline().strip().decode("ascii", "replace")
                if data == "*":
                    self.send("501 5.7.0 authentication cancelled")
                    return
                user = self._b64(data)
            self.send("334 UGFzc3dvcmQ6")
            data = self.readline().strip().decode("ascii", "replace")
            if data == "*":
                self.send("501 5.7.0 authentication cancelled")
                return
            password = self._b64(data)
            if user is None or password is None:
                self.send("501 5.5.2 bad LOGIN response")
                return
        else:
            self.send("504 5.5.4 mechanism not supported")
            return
        self.auth_mech = mech
        self.auth_user = user.decode("utf-8", "replace")
        self.auth_pass = password.decode("utf-8", "replace")
        self.send("235 2.7.0 authentication successful")

    def do_MAIL(self, arg):
        if self.server.opts.require_auth and self.auth_user is None:
            self.send("530 5.7.0 authentication required")
            return
        if self.mail_from is not None:
            self.send("503 5.5.1 nested MAIL command")
            return
        p = parse_path(arg, "FROM")
        if p is None:
            self.send("501 5.5.4 syntax: MAIL FROM:<address>")
            return
        self.mail_from, self.mail_params = p
        self.send("250 2.1.0 ok")

    def do_RCPT(self, arg):
        if self.mail_from is None:
            self.send("503 5.5.1 need MAIL before RCPT")
            return
        p = parse_path(arg, "TO")
        if p is None:
            self.send("501 5.5.4 syntax: RCPT TO:<address>")
            return
        rx = self.server.opts.reject_rcpt
        if rx and re.search(rx, p[0]):
            self.send("550 5.1.1 <%s>: recipient rejected by the sink" % p[0])
            return
        self.rcpt_to.append(p[0])
        self.rcpt_params.append(p[1])
        self.send("250 2.1.5 ok")

    def do_DATA(self, arg):
        if not self.rcpt_to:
            self.send("503 5.5.1 need RCPT before DATA")
            return
        self.send("354 end data with <CR><LF>.<CR><LF>")
        chunks = []
        size = 0
        bare_lf = False
        too_big = False
        while True:
            line = self.readline()
            if line in (b".\r\n", b".\n"):
                terminator = line.decode("ascii")
                break
            if not line.endswith(b"\r\n") and line.endswith(b"\n"):
                bare_lf = True
            if line.startswith(b"."):
                line = line[1:]
            size += len(line)
            if size > MAX_MESSAGE:
                too_big = True
            elif not too_big:
                chunks.append(line)
        if too_big:
            self.send("552 5.3.4 message too big")
            self.reset()
            return
        data = b"".join(chunks)
        rid = Record.next_id()
        self.server.store(rid, data, {
            "id": rid,
            "mail_from": self.mail_from,
            "mail_params": self.mail_params,
            "rcpt_to": list(self.rcpt_to),
            "rcpt_params": list(self.rcpt_params),
            "helo": self.helo,
            "esmtp": self.esmtp,
            "tls": self.tls,
            "tls_version": self.sock.version() if self.tls else None,
            "auth_mechanism": self.auth_mech,
            "auth_user": self.auth_user,
            "auth_password": self.auth_pass,
            "peer": list(self.client_address[:2]),
            "received_at": datetime.datetime.now(datetime.timezone.utc).isoformat(),
            "size": len(data),
            "eml": rid + ".eml",
            "bare_lf": bare_lf,
            "terminator": terminator,
        })
        log("stored %s: from <%s> to %s, %d bytes%s%s" % (
            rid, self.mail_from, ", ".join("<%s>" % r for r in self.rcpt_to), len(data),
            ", TLS" if self.tls else "", ", bare LF!" if bare_lf else ""))
        self.send("250 2.0.0 ok: queued as %s" % rid)
        self.reset()

    def do_BDAT(self, arg):
        self.send("502 5.5.1 CHUNKING not offered")

    def do_RSET(self, arg):
        self.reset()
        self.send("250 2.0.0 ok")

    def do_NOOP(self, arg):
        self.send("250 2.0.0 ok")

    def do_VRFY(self, arg):
        self.send("252 2.0.0 cannot verify, but will accept")

    def do_HELP(self, arg):
        self.send("214 2.0.0 Tavix test sink: EHLO HELO STARTTLS AUTH MAIL RCPT DATA RSET NOOP QUIT")

    def do_QUIT(self, arg):
        self.send("221 2.0.0 bye")
        return False


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True

    def __init__(self, opts):
        self.opts = opts
        self.ssl_context = None
        if opts.starttls or opts.implicit_tls:
            if not (opts.cert and opts.key):
                raise SystemExit("smtp_sink: --starttls/--implicit-tls need --cert and --key")
            ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            ctx.minimum_version = ssl.TLSVersion.TLSv1_2
            ctx.load_cert_chain(opts.cert, opts.key)
            self.ssl_context = ctx
        fam = socket.AF_INET6 if ":" in opts.host else socket.AF_INET
        self.address_family = fam
        super().__init__((opts.host, opts.port), Session)

    def store(self, rid, data, meta):
        d = self.opts.dir
        eml = os.path.join(d, rid + ".eml")
        with open(eml + ".tmp", "wb") as f:
            f.write(data)
        os.replace(eml + ".tmp", eml)
        js = os.path.join(d, rid + ".json")
        with open(js + ".tmp", "w", encoding="utf-8") as f:
            json.dump(meta, f, indent=1, ensure_ascii=False)
        os.replace(js + ".tmp", js)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--host", default="127.0.0.1", help="loopback address to bind (default 127.0.0.1)")
    ap.add_argument("--port", type=int, default=0, help="default: a free port, see --port-file")
    ap.add_argument("--port-file", help="write the port here once listening")
    ap.add_argument("--dir", required=True, help="folder for the records")
    ap.add_argument("--cert", help="server certificate (PEM)")
    ap.add_argument("--key", help="server key (PEM)")
    ap.add_argument("--starttls", action="store_true", help="offer STARTTLS")
    ap.add_argument("--implicit-tls", action="store_true", help="TLS from the first byte")
    ap.add_argument("--auth", action="store_true", help="offer AUTH PLAIN LOGIN (accepts anything)")
    ap.add_argument("--require-auth", action="store_true", help="refuse MAIL before AUTH")
    ap.add_argument("--reject-rcpt", metavar="REGEX", help="answer 550 to recipients matching REGEX")
    ap.add_argument("--pidfile", help="write the pid here once listening")
    opts = ap.parse_args()

    try:
        if not ipaddress.ip_address(opts.host).is_loopback:
            raise ValueError
    except ValueError:
        raise SystemExit("smtp_sink: refusing to bind %r: only loopback addresses" % opts.host)
    if opts.require_auth:
        opts.auth = True
    os.makedirs(opts.dir, exist_ok=True)

    server = Server(opts)

    def stop(*_):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    port = server.server_address[1]
    if opts.port_file:
        tmp = opts.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.replace(tmp, opts.port_file)
    if opts.pidfile:
        tmp = opts.pidfile + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % os.getpid())
        os.replace(tmp, opts.pidfile)
    log("listening on %s:%d (starttls=%s implicit_tls=%s auth=%s), records in %s" % (
        opts.host, port, opts.starttls, opts.implicit_tls, opts.auth, opts.dir))
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
        if opts.pidfile:
            try:
                with open(opts.pidfile) as f:
                    if f.read().strip() == str(os.getpid()):
                        os.unlink(opts.pidfile)
            except OSError:
                pass
        log("stopped")


if __name__ == "__main__":
    main()
