"""Shared pieces of the local HTTP(S) fakes."""
import json
import os
from http.server import BaseHTTPRequestHandler


def publish(path, info):
    """Writes the fake's info file (pid, the ports it really listens on) at
    once, so a reader never sees half of it; fakes_ctl.sh waits for it."""
    info = dict(info, pid=os.getpid())
    with open(path + ".tmp", "w") as f:
        json.dump(info, f)
    os.replace(path + ".tmp", path)


class FakeHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def reply(self, status, body, content_type="application/json;charset=UTF-8"):
        """Sends one whole reply; a peer that went away is not an error."""
        if isinstance(body, (dict, list)):
            body = json.dumps(body)
        if isinstance(body, str):
            body = body.encode("utf-8")
        try:
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        except OSError:   # broken pipe, reset, TLS errors
            self.close_connection = True
