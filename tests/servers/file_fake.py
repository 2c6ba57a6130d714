#!/usr/bin/env python3
"""Fake of the account service's file server for the tests: plain HTTP on
127.0.0.1 only.

  POST /dorv_mail/upload     multipart/form-data: timeStamp, sign, then one
                             or more file parts; reply {"result": true,
                             "content": [{"fileName": alias, "path": path}]}
  POST /dorv_mail/downLoad   multipart/form-data: timeStamp, sign, path;
                             reply: the stored file's bytes

Every request must carry the parts in that order, with exactly the client's
Content-Disposition values, a timestamp of the current time in milliseconds
(within ten minutes) and "sign" = Base64(HMAC-SHA1(key, timestamp digits))
with "+" and "/" removed. A request that breaks a rule gets 400 (shape) or
403 (signature) and {"result": false, "message": ...}.

Control requests:
  GET  /__control/ping
  GET  /__control/pid                       the fake's process id (as in its info file)
  POST /__control/reset                     forget files, overrides and recorded requests
  POST /__control/put?path=P                store the body as the file at server path P
  GET  /__control/get?path=P                the stored file (404 when absent)
  GET  /__control/requests                  what the requests carried, part by part
  POST /__control/override                  JSON, for the next matching requests:
        {"endpoint": "upload" | "downLoad",
         "times": 1,                    default: all following requests
         "status": 500, "body": "...",  replace the reply
         "delayMs": 2000,               wait before answering
         "drop": true,                  close without a reply
         "truncate": true,              download: announce the whole size, send half, close
         "noLength": true,              download: no Content-Length, end by closing
         "chunkSize": 4096, "chunkMs": 50,   download: send slowly in pieces
         "resultFalse": true,           upload: "result" false, content kept
         "unknownAlias": true,          upload: the first entry names an alias nobody sent
         "pathPrefix": "..."}           upload: server paths start with this text
"""

import argparse
import base64
import hashlib
import hmac
import json
import os
import re
import signal
import socket
import sys
import threading
import time
import urllib.parse
from http.server import ThreadingHTTPServer
from fake_http import FakeHandler, publish

KEY = b""
LOCK = threading.Lock()
FILES = {}          # server path -> bytes
OVERRIDES = []
REQUESTS = []

TS_DISPOSITION = 'form-data; name="timeStamp";'
SIGN_DISPOSITION = 'form-data; name="sign";'
PATH_DISPOSITION = 'form-data; name="path";'
FILE_DISPOSITION = re.compile(r'^form-data; name="file"; filename="([0-9a-f]{32})"$')


def expected_sign(ts):
    digest = hmac.new(KEY, ts, hashlib.sha1).digest()
    return base64.b64encode(digest).replace(b"+", b"").replace(b"/", b"")


def boundary_of(content_type):
    m = re.match(r'^multipart/form-data;\s*boundary=(?:"([^"]+)"|([^\s;]+))\s*$', content_type or "")
    if not m:
        return None
    return (m.group(1) or m.group(2)).encode("latin-1")


def parse_multipart(body, boundary):
    """[(headers dict with lower-case names, raw values; content bytes)] or raise ValueError."""
    delim = b"--" + boundary
    if not body.startswith(delim + b"\r\n"):
        raise ValueError("body does not start with the boundary")
    parts = []
    pos = len(delim) + 2
    while True:
        end = body.find(b"\r\n" + delim, pos)
        if end < 0:
            raise ValueError("unterminated part")
        segment = body[pos:end]
        head, sep, content = segment.partition(b"\r\n\r\n")
        if not sep:
            raise ValueError("part without header end")
        headers = {}
        for line in head.split(b"\r\n"):
            name, colon, value = line.decode("latin-1").partition(":")
            if not colon:
                raise ValueError("bad part header line")
            headers[name.strip().lower()] = value.strip()
        parts.append((headers, content))
        pos = end + 2 + len(delim)
        if body[pos:pos + 2] == b"--":
            return parts
        if body[pos:pos + 2] != b"\r\n":
            raise ValueError("garbage after boundary")
        pos += 2


class Handler(FakeHandler):
    server_version = "FileFake/1"

    def log_message(self, fmt, *args):
        sys.stderr.write("file_fake: %s\n" % (fmt % args))

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            out = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip(), 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return out
                out += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path.startswith("/__control/"):
            return self.control(url, b"")
        self.reply(405, {"result": False, "message": "POST only"})

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        try:
            body = self.read_body()
        except (ValueError, OSError):
            self.close_connection = True
            return
        if url.path.startswith("/__control/"):
            return self.control(url, body)
        if url.path == "/dorv_mail/upload":
            return self.transfer("upload", body)
        if url.path == "/dorv_mail/downLoad":
            return self.transfer("downLoad", body)
        self.reply(404, {"result": False, "message": "no such endpoint"})

    def control(self, url, body):
        what = url.path[len("/__control/"):]
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        with LOCK:
            if what == "ping":
                return self.reply(200, "ok", "text/plain")
            if what == "pid":
                return self.reply(200, str(os.getpid()), "text/plain")
            if what == "reset":
                FILES.clear()
                OVERRIDES.clear()
                REQUESTS.clear()
                return self.reply(200, {"ok": True})
            if what == "put":
                FILES[query.get("path", "")] = body
                return self.reply(200, {"ok": True})
            if what == "get":
                if query.get("path", "") not in FILES:
                    return self.reply(404, {"error": "no such file"})
                return self.reply(200, FILES[query["path"]], "application/octet-stream")
            if what == "requests":
                return self.reply(200, REQUESTS)
            if what == "override":
                try:
                    data = json.loads(body.decode("utf-8"))
                except ValueError:
                    return self.reply(400, {"error": "body is not JSON"})
                OVERRIDES.append(data)
                return self.reply(200, {"ok": True})
        return self.reply(404, {"error": "unknown control request"})

    def take_override(self, endpoint):
        with LOCK:
            for o in OVERRIDES:
                if o.get("endpoint") != endpoint:
                    continue
                if o.get("times") is not None:
                    if o["times"] <= 0:
                        continue
                    o["times"] -= 1
                return dict(o)
        return {}

    def check(self, endpoint, body):
        """(parts, record, status, message); status 0 when the request is sound."""
        record = {"endpoint": endpoint, "contentType": self.headers.get("Content-Type", ""),
                  "contentLength": self.headers.get("Content-Length"),
                  "transferEncoding": self.headers.get("Transfer-Encoding"),
                  "parts": [], "signOk": False, "timestampOk": False, "error": ""}
        boundary = boundary_of(record["contentType"])
        if boundary is None:
            return None, record, 400, "not multipart/form-data"
        try:
            parts = parse_multipart(body, boundary)
        except ValueError as e:
            return None, record, 400, str(e)
        for headers, content in parts:
            record["parts"].append({"disposition": headers.get("content-disposition", ""),
                                    "contentType": headers.get("content-type", ""),
                                    "size": len(content), "sha256": hashlib.sha256(content).hexdigest()})
        if len(parts) < 3:
            return None, record, 400, "too few parts"
        (h0, ts), (h1, sign) = parts[0], parts[1]
        if h0.get("content-disposition") != TS_DISPOSITION or h1.get("content-disposition") != SIGN_DISPOSITION:
            return None, record, 400, "timeStamp and sign must come first"
        if not ts.isdigit():
            return None, record, 400, "timestamp is not decimal digits"
        record["timestampOk"] = abs(int(ts) / 1000.0 - time.time()) < 600
        record["signOk"] = hmac.compare_digest(sign, expected_sign(ts))
        if not record["timestampOk"]:
            return None, record, 403, "stale timestamp"
        if not record["signOk"]:
            return None, record, 403, "bad signature"
        rest = parts[2:]
        if endpoint == "downLoad":
            if len(rest) != 1 or rest[0][0].get("content-disposition") != PATH_DISPOSITION:
                return None, record, 400, "the third and last part must be the path"
        else:
            for headers, _ in rest:
                if not FILE_DISPOSITION.match(headers.get("content-disposition", "")):
                    return None, record, 400, "file part disposition: " + headers.get("content-disposition", "")
                if headers.get("content-type") != "application/octet-stream":
                    return None, record, 400, "file part content type: " + headers.get("content-type", "")
        return parts, record, 0, ""

    def transfer(self, endpoint, body):
        override = self.take_override(endpoint)
        parts, record, status, message = self.check(endpoint, body)
        record["error"] = message
        with LOCK:
            REQUESTS.append(record)
        if override.get("delayMs"):
            time.sleep(override["delayMs"] / 1000.0)
        if override.get("drop"):
            self.drop()
            return
        if "status" in override or "body" in override:
            return self.reply(int(override.get("status", 200)), override.get("body", "error"), "text/html")
        if status:
            return self.reply(status, {"result": False, "message": message})
        if endpoint == "upload":
            return self.upload(parts[2:], override)
        return self.download(parts[2][1], override)

    def drop(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def upload(self, file_parts, override):
        prefix = override.get("pathPrefix", "dorv_mail/files/%s/" % time.strftime("%Y%m%d"))
        content = []
        with LOCK:
            for headers, data in file_parts:
                alias = FILE_DISPOSITION.match(headers["content-disposition"]).group(1)
                path = prefix + alias
                FILES[path] = data
                content.append({"fileName": alias, "path": path})
        if override.get("unknownAlias") and content:
            content[0] = dict(content[0], fileName="0" * 32)
        return self.reply(200, {"result": not override.get("resultFalse"), "content": content})

    def download(self, path_bytes, override):
        try:
            path = path_bytes.decode("gb18030")
        except UnicodeDecodeError:
            return self.reply(400, {"result": False, "message": "path is not in the 8-bit encoding"})
        with LOCK:
            data = FILES.get(path)
        if data is None:
            return self.reply(404, {"result": False, "message": "no such file"})
        try:
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            if override.get("noLength"):
                self.send_header("Connection", "close")
                self.close_connection = True
            else:
                self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if override.get("truncate"):
                self.wfile.write(data[:len(data) // 2])
                self.wfile.flush()
                self.drop()
                return
            size = int(override.get("chunkSize") or 0) or len(data) or 1
            pause = float(override.get("chunkMs") or 0) / 1000.0
            for i in range(0, len(data), size):
                self.wfile.write(data[i:i + size])
                self.wfile.flush()
                if pause:
                    time.sleep(pause)
        except (BrokenPipeError, ConnectionResetError, OSError):
            self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True


def main():
    global KEY
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0, help="default: a free port (see --ready-file)")
    ap.add_argument("--key", required=True, help="the signing key shared with the client")
    ap.add_argument("--ready-file", help="JSON {pid, port}, written once the port listens")
    args = ap.parse_args()
    KEY = args.key.encode("latin-1")

    server = Server(("127.0.0.1", args.port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    if args.ready_file:
        publish(args.ready_file, {"port": server.server_address[1]})
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    signal.signal(signal.SIGINT, lambda *a: stop.set())
    while not stop.wait(1):
        pass
    server.shutdown()
    server.server_close()


if __name__ == "__main__":
    main()
