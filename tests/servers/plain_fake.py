#!/usr/bin/env python3
"""Recording plain-text fake of a mail server (Python stdlib only).

It listens on 127.0.0.1 and writes every line a client sends to --log as
"<connection> <line>" (and "<connection> CONNECT" when one is accepted), so
that a test can tell what reached the server. It never offers STARTTLS or
STLS unless --stls-cert is given. Modes:

  pop3     greeting, CAPA (USER UIDL), USER/PASS accepted, an empty mailbox
  smtp     greeting, EHLO with AUTH PLAIN, accepts one mail
  silent   accepts connections and never says anything

--stls-cert/--stls-key (pop3 only): STLS is offered and the handshake uses
that certificate (a test gives it one the client does not trust).
The fake ends by itself after --max-seconds.
"""

import argparse
import os
import socket
import socketserver
import ssl
import sys
import threading
import time

LOCK = threading.Lock()
COUNTER = [0]


class Handler(socketserver.StreamRequestHandler):
    def setup(self):
        super().setup()
        with LOCK:
            COUNTER[0] += 1
            self.conn = COUNTER[0]
        self.record("CONNECT")

    def record(self, line):
        with LOCK:
            with open(self.server.args.log, "a", encoding="utf-8", errors="replace") as f:
                f.write("%d %s\n" % (self.conn, line))

    def send(self, text):
        self.wfile.write(text.encode("utf-8"))
        self.wfile.flush()

    def lines(self):
        while True:
            raw = self.rfile.readline(65536)
            if not raw:
                return
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            self.record(line)
            yield line

    def handle(self):
        mode = self.server.args.mode
        self.request.settimeout(self.server.args.idle)
        try:
            if mode == "silent":
                while self.request.recv(4096):
                    pass
            elif mode == "pop3":
                self.pop3()
            elif mode == "smtp":
                self.smtp()
        except (OSError, ssl.SSLError):
            pass

    def starttls(self):
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(self.server.args.stls_cert, self.server.args.stls_key)
        self.request = ctx.wrap_socket(self.request, server_side=True)
        self.rfile = self.request.makefile("rb")
        self.wfile = self.request.makefile("wb")

    def pop3(self):
        a = self.server.args
        self.send("+OK fake ready\r\n")
        for line in self.lines():
            word = line.split(" ", 1)[0].upper()
            if word == "CAPA":
                self.send("+OK\r\nUSER\r\nUIDL\r\n" + ("STLS\r\n" if a.stls_cert else "") + ".\r\n")
            elif word == "STLS" and a.stls_cert:
                self.send("+OK begin TLS\r\n")
                self.starttls()
                return self.pop3_after_tls()
            elif word in ("USER", "PASS", "NOOP", "RSET"):
                self.send("+OK\r\n")
            elif word == "STAT":
                self.send("+OK 0 0\r\n")
            elif word in ("LIST", "UIDL"):
                self.send("+OK\r\n.\r\n")
            elif word == "QUIT":
                self.send("+OK bye\r\n")
                return
            else:
                self.send("-ERR unknown\r\n")

    def pop3_after_tls(self):
        for line in self.lines():
            if line.upper() == "QUIT":
                self.send("+OK bye\r\n")
                return
            self.send("+OK\r\n")

    def smtp(self):
        self.send("220 fake ESMTP\r\n")
        lines = self.lines()
        for line in lines:
            word = line.split(" ", 1)[0].upper()
            if word in ("EHLO", "HELO"):
                self.send("250-fake\r\n250-AUTH PLAIN\r\n250 8BITMIME\r\n")
            elif word == "AUTH":
                if len(line.split()) < 3:
                    self.send("334 \r\n")
                    next(lines, None)   # the credentials, recorded
                self.send("235 2.7.0 accepted\r\n")
            elif word in ("MAIL", "RCPT", "RSET", "NOOP"):
                self.send("250 ok\r\n")
            elif word == "DATA":
                self.send("354 go on\r\n")
                for body in lines:
                    if body == ".":
                        break
                self.send("250 queued\r\n")
            elif word == "QUIT":
                self.send("221 bye\r\n")
                return
            else:
                self.send("502 unknown\r\n")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", choices=["pop3", "smtp", "silent"], required=True)
    ap.add_argument("--port-file", required=True, help="the chosen port is written here")
    ap.add_argument("--log", required=True)
    ap.add_argument("--idle", type=float, default=30.0, help="seconds a connection may stay silent")
    ap.add_argument("--max-seconds", type=float, default=180.0)
    ap.add_argument("--stls-cert")
    ap.add_argument("--stls-key")
    a = ap.parse_args()
    open(a.log, "a").close()
    srv = Server(("127.0.0.1", 0), Handler)
    srv.args = a
    tmp = a.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(srv.server_address[1]))
    os.replace(tmp, a.port_file)
    threading.Timer(a.max_seconds, srv.shutdown).start()
    srv.serve_forever()
    sys.exit(0)


if __name__ == "__main__":
    main()
