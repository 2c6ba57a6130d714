#!/usr/bin/env python3
"""Scripted IMAP fake for the tests of the IMAP workers (Python stdlib only).

It speaks enough IMAP4rev1 for libcurl and for the client's own socket
sessions, on 127.0.0.1 only, and does on purpose what a real server rarely
does, per message of its script:

  "faults": {"<uid>": "split" | "no" | "notag" | "extra" | "slow"}
    split  the header FETCH reply is written in several pieces, cut inside
           the literal and right before the tagged line
    no     a UID FETCH whose set holds the UID gets a tagged NO only
    notag  the untagged responses come, the tagged line never does
    extra  an unsolicited FETCH response of another message (with another
           header) comes first
    slow   the reply is trickled, a few bytes at a time

A message text may hold "{TAG}", which becomes the tag of the command that
fetches it, so that a literal holds the very text of the tagged line.

Script (JSON):
  {"user": "u", "password": "p",
   "capabilities": "IMAP4rev1 UIDPLUS MOVE",
   "select_exists_first": false,
   "login": "ok" | "no",
   "mailboxes": {"INBOX": [{"uid": 4, "flags": ["\\\\Seen"], "raw": "...", "raw_b64": "..."}]},
   "faults": {...}}

Every command line received is appended to --log as "<connection> <line>".
With --transcript both directions go there, line by line, in the order they
passed: "<connection> C <line>" from the client, "<connection> S <line>"
from the fake (the greeting and literal bytes included).
With --tls-cert/--tls-key it speaks TLS from the first byte. The fake ends
by itself after --max-seconds.
"""

import argparse
import base64
import json
import os
import re
import socket
import socketserver
import ssl
import sys
import threading
import time

LOCK = threading.Lock()
TRANSCRIPT_LOCK = threading.Lock()


def crlf(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n")


class State:
    def __init__(self, script):
        self.script = script
        self.user = script.get("user", "user@fake.test")
        self.password = script.get("password", "pw")
        self.caps = script.get("capabilities", "IMAP4rev1 UIDPLUS MOVE")
        self.faults = {int(k): v for k, v in script.get("faults", {}).items()}
        self.boxes = {}
        self.uidnext = {}
        for name, msgs in script.get("mailboxes", {"INBOX": []}).items():
            lst = []
            for m in msgs:
                if "raw_b64" in m:
                    raw = base64.b64decode(m["raw_b64"])
                else:
                    raw = crlf(m.get("raw", "")).encode("utf-8")
                lst.append({"uid": int(m["uid"]), "flags": list(m.get("flags", [])), "raw": raw})
            lst.sort(key=lambda x: x["uid"])
            self.boxes[name] = lst
            self.uidnext[name] = (lst[-1]["uid"] + 1) if lst else 1
        self.connections = 0
        self.logins = 0


def tokenize(s):
    """Atoms, quoted strings and parenthesized lists of a command's arguments."""
    out = []
    i = 0

    def parse(i):
        items = []
        while i < len(s):
            c = s[i]
            if c == " ":
                i += 1
            elif c == "(":
                sub, i = parse(i + 1)
                items.append(sub)
            elif c == ")":
                return items, i + 1
            elif c == '"':
                j = i + 1
                buf = ""
                while j < len(s) and s[j] != '"':
                    if s[j] == "\\" and j + 1 < len(s):
                        j += 1
                    buf += s[j]
                    j += 1
                items.append(("q", buf))
                i = j + 1
            else:
                j = i
                depth = 0
                while j < len(s):
                    if s[j] == "[":
                        depth += 1
                    elif s[j] == "]":
                        depth -= 1
                    elif depth == 0 and s[j] in " ()":
                        break
                    j += 1
                items.append(s[i:j])
                i = j
        return items, i

    out, _ = parse(0)
    return out


def imap_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def imap_params(pairs):
    pairs = [(k, v) for k, v in pairs if v is not None]
    if not pairs:
        return "NIL"
    return "(" + " ".join(imap_string(k) + " " + imap_string(str(v)) for k, v in pairs) + ")"


def body_structure(raw):
    """The message's BODYSTRUCTURE as a server writes it (RFC 3501 7.4.2),
    with the parts' types, parameters and dispositions; enough of it for a
    client that looks for attachments."""
    import email
    import email.policy

    def part(p):
        if p.is_multipart():
            inner = "".join(part(s) for s in p.get_payload())
            return "(%s %s %s NIL NIL NIL)" % (inner, imap_string(p.get_content_subtype()),
                                               imap_params([("boundary", p.get_boundary())]))
        params = [(k, v) for k, v in p.get_params(header="content-type")[1:]] if p.get_params() else []
        payload = p.get_payload(decode=False)
        body = payload if isinstance(payload, str) else ""
        size = len(body.encode("utf-8", "surrogateescape"))
        enc = (p.get("Content-Transfer-Encoding") or "7bit").strip().lower()
        disposition = p.get_content_disposition()
        if disposition:
            filename = p.get_param("filename", header="content-disposition")
            dsp = "(%s %s)" % (imap_string(disposition), imap_params([("filename", filename)]))
        else:
            dsp = "NIL"
        fields = "%s %s %s NIL NIL %s %d" % (imap_string(p.get_content_maintype()), imap_string(p.get_content_subtype()),
                                             imap_params(params), imap_string(enc), size)
        if p.get_content_maintype() == "text":
            fields += " %d" % body.count("\n")
        return "(%s NIL %s NIL NIL)" % (fields, dsp)

    msg = email.message_from_bytes(raw, policy=email.policy.compat32)
    return part(msg).encode("utf-8", "replace")


def text_of(tok):
    return tok[1] if isinstance(tok, tuple) else tok


class IdSet:
    """A sequence or UID set as ranges: "1:*" over UIDs near 2^32 stays small."""

    def __init__(self, ranges):
        self.ranges = ranges

    def __contains__(self, n):
        return any(lo <= n <= hi for lo, hi in self.ranges)


def parse_set(seqset, maxval):
    ranges = []
    for part in seqset.split(","):
        if ":" in part:
            a, b = part.split(":", 1)
            a = maxval if a == "*" else int(a)
            b = maxval if b == "*" else int(b)
            ranges.append((min(a, b), max(a, b)))
        else:
            n = maxval if part == "*" else int(part)
            ranges.append((n, n))
    return IdSet(ranges)


class Handler(socketserver.BaseRequestHandler):
    def setup(self):
        st = self.server.state
        with LOCK:
            st.connections += 1
            self.cid = st.connections
        self.buf = b""
        self.selected = None
        self.authed = False

    def log(self, line):
        with LOCK, open(self.server.logfile, "a", encoding="utf-8", errors="replace") as f:
            f.write("%d %s\n" % (self.cid, line))
        self.transcribe("C", line)

    def transcribe(self, who, text):
        if not self.server.transcript:
            return
        # a lock of its own: send() is also called with LOCK held
        with TRANSCRIPT_LOCK, open(self.server.transcript, "a", encoding="utf-8", errors="replace") as f:
            for line in text.split("\r\n"):
                if line:
                    f.write("%d %s %s\n" % (self.cid, who, line))

    def send(self, data):
        self.request.sendall(data)
        self.transcribe("S", data.decode("utf-8", "replace"))

    def readline(self):
        while b"\n" not in self.buf:
            chunk = self.request.recv(65536)
            if not chunk:
                return None
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return line.rstrip(b"\r")

    def readbytes(self, n):
        while len(self.buf) < n:
            chunk = self.request.recv(65536)
            if not chunk:
                return None
            self.buf += chunk
        data, self.buf = self.buf[:n], self.buf[n:]
        return data

    def handle(self):
        st = self.server.state
        self.request.settimeout(self.server.idle)
        try:
            if isinstance(self.request, ssl.SSLSocket):
                self.request.do_handshake()
            self.send(("* OK [CAPABILITY %s] Fake IMAP ready.\r\n" % st.caps).encode())
            while True:
                line = self.readline()
                if line is None:
                    return
                literal = None
                m = re.search(rb"\{(\d+)\+?\}$", line)
                if m:
                    self.send(b"+ go ahead\r\n")
                    literal = self.readbytes(int(m.group(1)))
                    rest = self.readline()
                    if literal is None or rest is None:
                        return
                    line = line[: m.start()] + b"{LITERAL}" + rest
                text = line.decode("utf-8", "replace")
                self.log(text)
                parts = text.split(" ", 2)
                if len(parts) < 2:
                    self.send(b"* BAD no command\r\n")
                    continue
                tag, cmd = parts[0], parts[1].upper()
                args = parts[2] if len(parts) > 2 else ""
                if cmd == "UID":
                    sub = args.split(" ", 1)
                    cmd = "UID " + sub[0].upper()
                    args = sub[1] if len(sub) > 1 else ""
                if not self.dispatch(tag, cmd, args, literal):
                    return
        except (socket.timeout, ConnectionError, OSError, ssl.SSLError):
            return

    # ------------------------------------------------------------ commands
    def ok(self, tag, text="completed"):
        return ("%s OK %s\r\n" % (tag, text)).encode()

    def dispatch(self, tag, cmd, args, literal):
        st = self.server.state
        if cmd == "CAPABILITY":
            self.send(("* CAPABILITY %s\r\n" % st.caps).encode() + self.ok(tag))
        elif cmd == "NOOP":
            self.send(self.ok(tag))
        elif cmd == "LOGOUT":
            self.send(b"* BYE bye\r\n" + self.ok(tag))
            return False
        elif cmd == "LOGIN":
            toks = tokenize(args)
            user = text_of(toks[0]) if toks else ""
            pw = text_of(toks[1]) if len(toks) > 1 else ""
            if literal is not None and "{LITERAL}" in args:
                pw = literal.decode("utf-8", "replace")
            if st.script.get("login", "ok") == "no" or user != st.user or pw != st.password:
                self.send(("%s NO [AUTHENTICATIONFAILED] Authentication failed.\r\n" % tag).encode())
            else:
                with LOCK:
                    st.logins += 1
                self.authed = True
                self.send(self.ok(tag, "Logged in"))
        elif not self.authed:
            self.send(("%s BAD not authenticated\r\n" % tag).encode())
        elif cmd in ("SELECT", "EXAMINE"):
            name = text_of(tokenize(args)[0])
            if name not in st.boxes:
                self.selected = None
                self.send(("%s NO Mailbox doesn't exist: %s\r\n" % (tag, name)).encode())
                return True
            self.selected = name
            msgs = st.boxes[name]
            lines = []
            exists = "* %d EXISTS\r\n" % len(msgs)
            if st.script.get("select_exists_first", False):
                lines.append(exists)
            lines.append("* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)\r\n")
            lines.append("* OK [PERMANENTFLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft \\*)] Flags permitted.\r\n")
            if not st.script.get("select_exists_first", False):
                lines.append(exists)
            lines.append("* 0 RECENT\r\n* OK [UIDVALIDITY 1] UIDs valid\r\n")
            lines.append("* OK [UIDNEXT %d] Predicted next UID\r\n" % st.uidnext[name])
            self.send("".join(lines).encode() + self.ok(tag, "[READ-WRITE] Select completed."))
        elif cmd == "LIST":
            out = b""
            for name in st.boxes:
                out += ('* LIST (\\HasNoChildren) "/" "%s"\r\n' % name).encode()
            self.send(out + self.ok(tag))
        elif cmd == "CREATE":
            name = text_of(tokenize(args)[0])
            with LOCK:
                if name in st.boxes:
                    self.send(("%s NO Mailbox exists.\r\n" % tag).encode())
                    return True
                st.boxes[name] = []
                st.uidnext[name] = 1
            self.send(self.ok(tag))
        elif cmd == "DELETE":
            name = text_of(tokenize(args)[0])
            with LOCK:
                st.boxes.pop(name, None)
            self.send(self.ok(tag))
        elif cmd == "RENAME":
            toks = tokenize(args)
            a, b = text_of(toks[0]), text_of(toks[1])
            with LOCK:
                if a not in st.boxes:
                    self.send(("%s NO no such mailbox\r\n" % tag).encode())
                    return True
                st.boxes[b] = st.boxes.pop(a)
                st.uidnext[b] = st.uidnext.pop(a)
            self.send(self.ok(tag))
        elif cmd == "APPEND":
            name = text_of(tokenize(args)[0])
            with LOCK:
                if name not in st.boxes:
                    self.send(("%s NO [TRYCREATE] no such mailbox\r\n" % tag).encode())
                    return True
                uid = st.uidnext[name]
                st.uidnext[name] += 1
                st.boxes[name].append({"uid": uid, "flags": [], "raw": literal or b""})
            code = "[APPENDUID 1 %d] " % uid if "UIDPLUS" in st.caps else ""
            self.send(self.ok(tag, code + "Append completed."))
        elif self.selected is None or self.selected not in st.boxes:
            self.send(("%s BAD no mailbox selected\r\n" % tag).encode())
        elif cmd in ("SEARCH", "UID SEARCH"):
            self.search(tag, cmd, args)
        elif cmd in ("FETCH", "UID FETCH"):
            self.fetch(tag, cmd == "UID FETCH", args)
        elif cmd in ("STORE", "UID STORE"):
            self.store(tag, cmd == "UID STORE", args)
        elif cmd in ("COPY", "UID COPY", "UID MOVE", "MOVE"):
            self.copy(tag, cmd, args)
        elif cmd in ("EXPUNGE", "UID EXPUNGE"):
            self.expunge(tag, args if cmd == "UID EXPUNGE" else None)
        else:
            self.send(("%s BAD unknown command\r\n" % tag).encode())
        return True

    def msgs(self):
        return self.server.state.boxes[self.selected]

    def select_msgs(self, uid_mode, seqset):
        msgs = self.msgs()
        if uid_mode:
            maxuid = msgs[-1]["uid"] if msgs else 0
            wanted = parse_set(seqset, maxuid)
            return [(i + 1, m) for i, m in enumerate(msgs) if m["uid"] in wanted]
        wanted = parse_set(seqset, len(msgs))
        return [(i + 1, m) for i, m in enumerate(msgs) if (i + 1) in wanted]

    def search(self, tag, cmd, args):
        msgs = self.msgs()
        keys = args.strip().upper().split()
        # Sets parsed once, not once a message: a big mailbox stays quick.
        sets = {k: parse_set(k, len(msgs)) for k in keys if re.fullmatch(r"[0-9:*,]+", k)}
        res = []
        for i, m in enumerate(msgs):
            flags = [f.upper() for f in m["flags"]]
            hit = True
            for key in keys:
                if key in sets:
                    hit = hit and (i + 1) in sets[key]
                elif key == "UNSEEN":
                    hit = hit and "\\SEEN" not in flags
                elif key == "FLAGGED":
                    hit = hit and "\\FLAGGED" in flags
                elif key == "DELETED":
                    hit = hit and "\\DELETED" in flags
            if hit:
                res.append(str(m["uid"] if cmd == "UID SEARCH" else i + 1))
        self.send(("* SEARCH %s" % " ".join(res)).rstrip().encode() + b"\r\n" + self.ok(tag))

    def fetch(self, tag, uid_mode, args):  # noqa: C901 (one branch per data item)
        st = self.server.state
        seqset, _, items = args.partition(" ")
        items = items.strip()
        if items.startswith("(") and items.endswith(")"):
            items = items[1:-1]
        names = [text_of(t) for t in tokenize(items)]
        chosen = self.select_msgs(uid_mode, seqset)
        faults = [st.faults.get(m["uid"]) for _, m in chosen]
        wants_body = any("BODY" in n.upper() for n in names)
        if wants_body and "no" in faults:
            self.send(("%s NO [SERVERBUG] fetch failed\r\n" % tag).encode())
            return
        out = b""
        if wants_body and "extra" in faults:
            others = [m for m in self.msgs() if m["uid"] not in [c["uid"] for _, c in chosen]]
            if others:
                o = others[0]
                hdr = b"From: intruder@fake.test\r\nSubject: not yours\r\n\r\n"
                out += ("* 1 FETCH (UID %d FLAGS () BODY[HEADER] {%d}\r\n" % (o["uid"], len(hdr))).encode() + hdr + b")\r\n"
        for seq, m in chosen:
            raw = m["raw"].replace(b"{TAG}", tag.encode())
            parts = []
            for n in names:
                u = n.upper()
                if u == "UID":
                    parts.append(b"UID %d" % m["uid"])
                elif u == "FLAGS":
                    parts.append(("FLAGS (%s)" % " ".join(m["flags"])).encode())
                elif u == "RFC822.SIZE":
                    parts.append(b"RFC822.SIZE %d" % len(raw))
                elif u == "BODYSTRUCTURE":
                    parts.append(b"BODYSTRUCTURE " + body_structure(raw))
                elif u in ("BODY.PEEK[HEADER]", "BODY[HEADER]", "RFC822.HEADER"):
                    end = raw.find(b"\r\n\r\n")
                    hdr = raw if end < 0 else raw[: end + 4]
                    label = b"RFC822.HEADER" if u == "RFC822.HEADER" else b"BODY[HEADER]"
                    parts.append(label + b" {%d}\r\n" % len(hdr) + hdr)
                elif u in ("BODY.PEEK[]", "BODY[]", "RFC822"):
                    parts.append(b"BODY[] {%d}\r\n" % len(raw) + raw)
                    if u in ("BODY[]", "RFC822") and "\\Seen" not in m["flags"]:
                        m["flags"].append("\\Seen")
            if uid_mode and not any(n.upper() == "UID" for n in names):
                parts.insert(0, b"UID %d" % m["uid"])
            out += b"* %d FETCH (" % seq + b" ".join(parts) + b")\r\n"
        if wants_body and "notag" in faults:
            self.send(out)
            time.sleep(self.server.idle)
            return
        out += self.ok(tag, "Fetch completed.")
        if wants_body and "split" in faults:
            cuts = sorted({5, len(out) // 3, len(out) // 2, len(out) - len(tag) - 5})
            last = 0
            for c in cuts + [len(out)]:
                if c > last:
                    self.send(out[last:c])
                    time.sleep(0.05)
                    last = c
        elif wants_body and "slow" in faults:
            for i in range(0, len(out), 7):
                self.send(out[i : i + 7])
                time.sleep(0.002)
        else:
            self.send(out)

    def store(self, tag, uid_mode, args):
        seqset, _, rest = args.partition(" ")
        op, _, flags = rest.partition(" ")
        flist = [text_of(t) for t in tokenize(flags)]
        if flist and isinstance(flist[0], list):
            flist = [text_of(t) for t in flist[0]]
        flist = [f for f in flist if isinstance(f, str)]
        silent = op.upper().endswith(".SILENT")
        out = b""
        for seq, m in self.select_msgs(uid_mode, seqset):
            if op.startswith("+"):
                for f in flist:
                    if f.lower() not in [x.lower() for x in m["flags"]]:
                        m["flags"].append(f)
            elif op.startswith("-"):
                m["flags"] = [x for x in m["flags"] if x.lower() not in [f.lower() for f in flist]]
            else:
                m["flags"] = list(flist)
            if not silent:
                out += ("* %d FETCH (UID %d FLAGS (%s))\r\n" % (seq, m["uid"], " ".join(m["flags"]))).encode()
        self.send(out + self.ok(tag))

    def copy(self, tag, cmd, args):
        st = self.server.state
        toks = tokenize(args)
        seqset, target = text_of(toks[0]), text_of(toks[1])
        if target not in st.boxes:
            self.send(("%s NO [TRYCREATE] Mailbox doesn't exist: %s\r\n" % (tag, target)).encode())
            return
        chosen = self.select_msgs(cmd.startswith("UID"), seqset)
        pairs = []
        with LOCK:
            for _, m in chosen:
                uid = st.uidnext[target]
                st.uidnext[target] += 1
                st.boxes[target].append({"uid": uid, "flags": list(m["flags"]), "raw": m["raw"]})
                pairs.append((m["uid"], uid))
        # UIDPLUS: the new UIDs, with the tagged line of a COPY and untagged
        # before the expunges of a MOVE (RFC 4315, RFC 6851).
        code = ""
        if "UIDPLUS" in st.caps and pairs:
            code = "[COPYUID 1 %s %s] " % (",".join(str(a) for a, _ in pairs), ",".join(str(b) for _, b in pairs))
        out = b""
        if cmd.endswith("MOVE"):
            if code:
                out += ("* OK %sMoved\r\n" % code).encode()
                code = ""
            gone = [m["uid"] for _, m in chosen]
            for seq, _ in sorted(chosen, reverse=True):
                out += b"* %d EXPUNGE\r\n" % seq
            st.boxes[self.selected] = [m for m in self.msgs() if m["uid"] not in gone]
        self.send(out + self.ok(tag, code + "completed"))

    def expunge(self, tag, uidset):
        msgs = self.msgs()
        allowed = None
        if uidset is not None:
            allowed = parse_set(uidset.strip(), msgs[-1]["uid"] if msgs else 0)
        out = b""
        keep = []
        removed = 0
        for i, m in enumerate(msgs):
            if "\\deleted" in [f.lower() for f in m["flags"]] and (allowed is None or m["uid"] in allowed):
                out += b"* %d EXPUNGE\r\n" % (i + 1 - removed)
                removed += 1
            else:
                keep.append(m)
        self.server.state.boxes[self.selected] = keep
        self.send(out + self.ok(tag))


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--script", required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--port-file", required=True, help="the chosen port is written here")
    ap.add_argument("--log", required=True)
    ap.add_argument("--transcript", help="both directions, line by line (see the head of this file)")
    ap.add_argument("--state-file", help="mailboxes as JSON, written after every connection ends")
    ap.add_argument("--idle", type=float, default=20.0, help="seconds a connection may stay silent")
    ap.add_argument("--max-seconds", type=float, default=180.0)
    ap.add_argument("--tls-cert", help="speak TLS from the first byte with this certificate (PEM)")
    ap.add_argument("--tls-key")
    a = ap.parse_args()

    with open(a.script, encoding="utf-8") as f:
        script = json.load(f)
    srv = Server(("127.0.0.1", a.port), Handler)
    if a.tls_cert:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(a.tls_cert, a.tls_key)
        srv.socket = ctx.wrap_socket(srv.socket, server_side=True, do_handshake_on_connect=False)
    srv.state = State(script)
    srv.logfile = a.log
    srv.transcript = a.transcript
    if a.transcript:
        open(a.transcript, "w").close()
    srv.idle = a.idle
    open(a.log, "w").close()
    tmp = a.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(srv.server_address[1]))
    os.replace(tmp, a.port_file)

    threading.Thread(target=srv.serve_forever, daemon=True).start()
    deadline = time.time() + a.max_seconds
    try:
        while time.time() < deadline:
            time.sleep(0.2)
            if a.state_file:
                with LOCK:
                    dump = {"logins": srv.state.logins, "connections": srv.state.connections,
                            "mailboxes": {k: [{"uid": m["uid"], "flags": m["flags"]} for m in v]
                                          for k, v in srv.state.boxes.items()}}
                tmp = a.state_file + ".tmp"
                with open(tmp, "w") as f:
                    json.dump(dump, f)
                os.replace(tmp, a.state_file)
    except KeyboardInterrupt:
        pass
    srv.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
