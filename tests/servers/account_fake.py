#!/usr/bin/env python3
"""Fake of the account server for the tests: HTTPS on 127.0.0.1 only.

Speaks every row of the client's endpoint table below the root
"/MailServer/": it checks that a request carries exactly the row's
parameters (each once, fixed values as the row gives them), keeps a small
in-memory state per account and answers with the server's JSON convention
("isSuccess" false when the request was carried out, true when refused).

Per-test behaviour is switched through control requests outside the root:

  GET  /__control/ping               "ok"
  GET  /__control/pid                the fake's process id (as in its info file)
  POST /__control/reset              forget overrides, recorded requests and state
  POST /__control/seed               JSON {"accounts": {address: {...}}} merged into the state
  GET  /__control/state              the state as JSON
  GET  /__control/requests           the requests received since the last reset
  POST /__control/override           JSON, applied to matching requests before the row runs:
        {"endpoint": "setGoogleToken.action",   path below the root (required)
         "op": "list",                          only requests with this op parameter
         "times": 3,                            only the next 3 matches (default: all)
         "status": 500,                         HTTP status (default 200)
         "body": "<html>...",                   raw body, or
         "json": {...},                         a JSON body
         "delayMs": 5000,                       wait before answering
         "drop": true,                          close the connection without a reply
                                                (Qt's client resends such a request up to 3 times)
         "cutOff": true}                        send 200, headers and part of the body, then close

A second port with a certificate that the test CA did not sign serves the
same rows, for the refused-certificate test.
"""

import argparse
import copy
import hashlib
import json
import os
import random
import signal
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from datetime import date
from http.server import ThreadingHTTPServer
from fake_http import FakeHandler, publish

ROOT = "/MailServer/"

# (path, op or None): (parameters in order, fixed values)
ROWS = {
    ("addCalendar.action", None): (
        ["userMailadd", "datetime", "mailId", "content", "statesAdd", "calendarIdAdd"], {}),
    ("friendManager/add", None): (["userMail", "friendNickName", "friendMail"], {}),
    ("sms/validateUser", None): (["isSetMailOrPhone", "phoneNumberOrMail", "validateCode", "userMail"], {}),
    ("delCalendar.action", None): (["userMaildel", "calendarId"], {}),
    ("friendManager/delete", None): (["dataId", "userMail"], {}),
    ("calendarList.action", None): (["userMail"], {}),
    ("friendManager.action", "select"): (["op", "userMail", "isBlacklist"], {"isBlacklist": "0"}),
    ("friendManager/select", None): (["userMail"], {}),
    ("googleToken.action", None): (["userMail"], {}),
    ("sms/getValidate", None): (["phoneNumberOrMail", "language"], {}),
    ("lockMailManager.action", "list"): (["op", "userMail"], {}),
    ("token/getToken", None): (["mailAddr", "mailPassword", "versionNumber"], {}),
    ("lockMailManager.action", "lockMail"): (["op", "userMail", "mailId"], {}),
    ("userLogin", None): (["deviceType", "userDeviceId", "userMail"], {"deviceType": "2"}),
    ("updateCalendar.action", None): (
        ["userMailUpdate", "calendarIdUpdate", "contentUpdate", "statesUpdate", "datetimeUpdate",
         "mailIdUpdate", "createTimeUpdate"], {}),
    ("friendManager/update", None): (
        ["dataId", "important", "userMail", "friendNickName", "friendMail"], {"important": "1"}),
    ("lockMailManager/isHaveSafeCode", None): (["userMail"], {}),
    ("mailSend.action", None): (["recevers"], {}),
    ("setGoogleToken.action", None): (["userMail_write", "token_write"], {}),
    ("lockMailManager/setUserSafeCode", None): (["userMail", "safeCode"], {}),
    ("lockMailManager.action", "unlockMail"): (["op", "userMail", "mailId"], {}),
    ("friendManager.action", "updateBlacklist"): (["op", "userMail", "friendMail", "operation"], {}),
    ("lockMailManager/validSafeCode", None): (["userMail", "safeCode"], {}),
}


def ok(**data):
    reply = {"isSuccess": False, "returnValue": False}
    reply.update(data)
    return reply


def refused(reason):
    return {"isSuccess": True, "returnValue": reason}


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.reset()

    def reset(self):
        self.accounts = {}
        self.validate_codes = {}      # phone number or mail -> code last sent
        self.send_statistics = []     # receivers of each counted mail
        self.next_data_id = 1
        self.overrides = []
        self.requests = []

    def account(self, address):
        return self.accounts.setdefault(address, {
            "safeCode": "", "googleToken": "", "friends": [], "blacklist": [], "calendars": [],
            "lockMailList": [], "publicKey": "", "privateKey": "", "phone": "", "time": None,
            "token": "",
        })

    def snapshot(self):
        return {"accounts": self.accounts, "validateCodes": self.validate_codes,
                "sendStatistics": self.send_statistics}


STATE = State()


def expected_password(time_ms):
    seconds = str(int(time_ms) // 1000)
    n = date.today().timetuple().tm_yday
    return hashlib.md5(seconds[:n].encode("ascii")).hexdigest()


def run_row(path, op, p):
    """The row's effect on the state and its JSON reply. Called under STATE.lock."""
    s = STATE
    if path == "addCalendar.action":
        acc = s.account(p["userMailadd"])
        acc["calendars"].append({
            "calendarId": p["calendarIdAdd"], "datetime": p["datetime"], "content": p["content"],
            "createTime": str(int(time.time() * 1000)), "mailId": p["mailId"], "states": p["statesAdd"],
            "userMail": p["userMailadd"]})
        return ok()
    if path == "delCalendar.action":
        acc = s.account(p["userMaildel"])
        before = len(acc["calendars"])
        acc["calendars"] = [c for c in acc["calendars"] if c["calendarId"] != p["calendarId"]]
        return ok() if len(acc["calendars"]) != before else refused("no such appointment")
    if path == "calendarList.action":
        return ok(calendarList=s.account(p["userMail"])["calendars"])
    if path == "updateCalendar.action":
        for c in s.account(p["userMailUpdate"])["calendars"]:
            if c["calendarId"] == p["calendarIdUpdate"]:
                c.update({"content": p["contentUpdate"], "states": p["statesUpdate"],
                          "datetime": p["datetimeUpdate"], "mailId": p["mailIdUpdate"],
                          "createTime": p["createTimeUpdate"]})
                return ok()
        return refused("no such appointment")
    if path == "friendManager/add":
        acc = s.account(p["userMail"])
        data_id = str(s.next_data_id)
        s.next_data_id += 1
        acc["friends"].append({"dataId": data_id, "important": "0", "friendNickName": p["friendNickName"],
                               "friendMail": p["friendMail"], "userMail": p["userMail"]})
        return ok(dataId=data_id)
    if path == "friendManager/delete":
        acc = s.account(p["userMail"])
        before = len(acc["friends"])
        # Seeded lists may hold ids as numbers, as the service sends them.
        acc["friends"] = [f for f in acc["friends"] if str(f.get("dataId")) != p["dataId"]]
        return ok() if len(acc["friends"]) != before else refused("no such contact")
    if path == "friendManager/select":
        return ok(friendList=s.account(p["userMail"])["friends"])
    if path == "friendManager/update":
        for f in s.account(p["userMail"])["friends"]:
            if str(f.get("dataId")) == p["dataId"]:
                f.update({"important": "1", "friendNickName": p["friendNickName"], "friendMail": p["friendMail"]})
                return ok()
        return refused("no such contact")
    if path == "friendManager.action" and op == "select":
        black = s.account(p["userMail"])["blacklist"]
        if not black:
            return refused("no blacklist")
        return ok(friendList=[{"friendMail": m} for m in black])
    if path == "friendManager.action" and op == "updateBlacklist":
        black = s.account(p["userMail"])["blacklist"]
        if p["operation"] == "1":
            if p["friendMail"] not in black:
                black.append(p["friendMail"])
            return ok()
        if p["operation"] == "0":
            if p["friendMail"] not in black:
                return refused("not in the blacklist")
            black.remove(p["friendMail"])
            return ok()
        return refused("operation must be 0 or 1")
    if path == "googleToken.action":
        token = s.account(p["userMail"])["googleToken"]
        return ok(token=token) if token else refused("no token")
    if path == "setGoogleToken.action":
        if not p["token_write"]:
            return refused("empty token")
        s.account(p["userMail_write"])["googleToken"] = p["token_write"]
        return ok()
    if path == "sms/getValidate":
        if not p["phoneNumberOrMail"] or not p["language"]:
            return refused("missing value")
        code = "%06d" % random.randrange(1000000)
        s.validate_codes[p["phoneNumberOrMail"]] = code
        return ok()
    if path == "sms/validateUser":
        target = p["phoneNumberOrMail"]
        if not p["validateCode"] or s.validate_codes.get(target) != p["validateCode"]:
            return refused("wrong code")
        del s.validate_codes[target]
        if p["isSetMailOrPhone"] == "1":
            s.account(p["userMail"])["phone"] = target
        return ok()
    if path == "lockMailManager.action" and op == "list":
        return ok(lockMailList=s.account(p["userMail"])["lockMailList"])
    if path == "lockMailManager.action" and op == "lockMail":
        locks = s.account(p["userMail"])["lockMailList"]
        if p["mailId"] not in locks:
            locks.append(p["mailId"])
        return ok()
    if path == "lockMailManager.action" and op == "unlockMail":
        locks = s.account(p["userMail"])["lockMailList"]
        if p["mailId"] not in locks:
            return refused("not locked")
        locks.remove(p["mailId"])
        return ok()
    if path == "token/getToken":
        acc = s.account(p["mailAddr"])
        if acc["time"] is None or p["mailPassword"] != expected_password(acc["time"]):
            return refused("wrong password")
        if not acc["token"]:
            acc["token"] = "%032x" % random.getrandbits(128)
        return ok(token=acc["token"])
    if path == "userLogin":
        acc = s.account(p["userMail"])
        if not acc["privateKey"]:
            return refused("unknown account")
        acc["deviceId"] = p["userDeviceId"]
        return ok(publicKey=acc["publicKey"], privateKey=acc["privateKey"], phone=acc["phone"],
                  time=acc["time"] if acc["time"] is not None else 0)
    if path == "lockMailManager/isHaveSafeCode":
        return ok() if s.account(p["userMail"])["safeCode"] else refused("no security code")
    if path == "lockMailManager/setUserSafeCode":
        if not p["safeCode"]:
            return refused("empty code")
        s.account(p["userMail"])["safeCode"] = p["safeCode"]
        return ok()
    if path == "lockMailManager/validSafeCode":
        code = s.account(p["userMail"])["safeCode"]
        return ok() if code and code == p["safeCode"] else refused("wrong code")
    if path == "mailSend.action":
        s.send_statistics.append(p["recevers"])
        return ok()
    return refused("unhandled row")


def check_parameters(path, op, pairs):
    """The row's parameters as a dict, or an error text."""
    row = ROWS.get((path, op))
    if row is None:
        return None, "no such row: %s op=%s" % (path, op)
    names, fixed = row
    seen = {}
    for name, value in pairs:
        if name in seen:
            return None, "parameter given twice: " + name
        seen[name] = value
    if list(seen) != names:
        return None, "parameters %s, expected %s" % (list(seen), names)
    for name, value in fixed.items():
        if seen[name] != value:
            return None, "parameter %s must be %s" % (name, value)
    return seen, None


class Handler(FakeHandler):
    server_version = "AccountFake/1"

    def log_message(self, fmt, *args):
        sys.stderr.write("account_fake %s: %s\n" % (self.server.label, fmt % args))

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def handle_any(self, method):
        url = urllib.parse.urlsplit(self.path)
        body = self.read_body()
        if url.path.startswith("/__control/"):
            return self.control(url.path[len("/__control/"):], body)
        if not url.path.startswith(ROOT):
            return self.reply(404, refused("outside the root"))
        path = url.path[len(ROOT):]
        try:
            pairs = urllib.parse.parse_qsl(url.query, keep_blank_values=True, encoding="utf-8", errors="strict")
        except UnicodeDecodeError:
            return self.reply(400, refused("query is not UTF-8"))
        op = dict(pairs).get("op")
        with STATE.lock:
            STATE.requests.append({
                "method": method, "endpoint": path, "rawQuery": url.query,
                "params": [[n, v] for n, v in pairs],
                "contentType": self.headers.get("Content-Type", ""), "bodyLength": len(body),
                "port": self.server.server_address[1], "time": time.time()})
            override = None
            for o in STATE.overrides:
                if o.get("endpoint") != path or ("op" in o and o["op"] != op):
                    continue
                if o.get("times") is not None:
                    if o["times"] <= 0:
                        continue
                    o["times"] -= 1
                override = dict(o)
                break
        if override:
            if override.get("delayMs"):
                time.sleep(override["delayMs"] / 1000.0)
            if override.get("cutOff"):
                # The status line, the headers and part of the body, then gone.
                try:
                    self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                     b"Content-Length: 100\r\n\r\n{\"isSuccess\": fal")
                    self.wfile.flush()
                    self.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                self.close_connection = True
                return
            if override.get("drop"):
                self.close_connection = True
                try:
                    self.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                return
            if "body" in override or "json" in override:
                content = override["json"] if "json" in override else override["body"]
                return self.reply(int(override.get("status", 200)), content,
                                  "application/json;charset=UTF-8" if "json" in override else "text/html")
            if override.get("status", 200) != 200:
                return self.reply(int(override["status"]), "<html><body>error</body></html>", "text/html")
        params, error = check_parameters(path, op, pairs)
        if error:
            return self.reply(200, refused(error))
        with STATE.lock:
            result = run_row(path, op, params)
        return self.reply(200, result)

    def control(self, what, body):
        try:
            data = json.loads(body.decode("utf-8")) if body else None
        except ValueError:
            return self.reply(400, {"error": "body is not JSON"})
        with STATE.lock:
            if what == "ping":
                return self.reply(200, "ok", "text/plain")
            if what == "pid":
                return self.reply(200, str(os.getpid()), "text/plain")
            if what == "reset":
                STATE.reset()
                return self.reply(200, {"ok": True})
            if what == "seed":
                for address, values in (data or {}).get("accounts", {}).items():
                    STATE.account(address).update(values)
                return self.reply(200, {"ok": True})
            if what == "state":
                return self.reply(200, copy.deepcopy(STATE.snapshot()))
            if what == "requests":
                return self.reply(200, STATE.requests)
            if what == "override":
                if not isinstance(data, dict) or "endpoint" not in data:
                    return self.reply(400, {"error": "override needs an endpoint"})
                STATE.overrides.append(data)
                return self.reply(200, {"ok": True})
        return self.reply(404, {"error": "unknown control request"})


class TlsServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, context, label):
        self.context = context
        self.label = label
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        # The handshake runs in the request's own thread, so a client that
        # stalls or refuses the certificate holds up nobody else.
        request.settimeout(30)
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            sys.stderr.write("account_fake %s: handshake failed: %s\n" % (self.label, e))
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            try:
                tls.close()
            except OSError:
                pass


def tls_context(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(cert, key)
    return ctx


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0, help="default: a free port (see --ready-file)")
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--untrusted-port", type=int, default=0, help="default: a free port")
    ap.add_argument("--untrusted-cert")
    ap.add_argument("--untrusted-key")
    ap.add_argument("--ready-file", help="JSON {pid, port, untrusted_port}, written once every port listens")
    args = ap.parse_args()

    servers = [TlsServer(("127.0.0.1", args.port), tls_context(args.cert, args.key), "trusted")]
    if args.untrusted_cert:
        servers.append(TlsServer(("127.0.0.1", args.untrusted_port),
                                 tls_context(args.untrusted_cert, args.untrusted_key), "untrusted"))
    for s in servers:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    if args.ready_file:
        info = {"port": servers[0].server_address[1]}
        if len(servers) > 1:
            info["untrusted_port"] = servers[1].server_address[1]
        publish(args.ready_file, info)

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    signal.signal(signal.SIGINT, lambda *a: stop.set())
    while not stop.wait(1):
        pass
    for s in servers:
        s.shutdown()
        s.server_close()


if __name__ == "__main__":
    main()
