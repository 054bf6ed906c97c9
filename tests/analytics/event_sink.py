#!/usr/bin/env python3
"""A stand-in for the event service on 127.0.0.1, for the analytics tests.

Usage: event_sink.py LOG [PORT [ANSWERED]]. Listens on 127.0.0.1 (PORT, or a free one when 0),
prints the port on its first line and then appends one JSON line to LOG per request: the path, the
headers the tests look at, whether the data field holds a bare "=", and the batch decoded as the
service would (parse_qs, base64, json); "batch" is null when it does not decode. Requests are
answered "1"; with ANSWERED, only that many are, and every later one is logged with "dropped" and
its connection closed without an answer, as a network that fails mid-way.
"""
import base64
import http.server
import json
import sys
import urllib.parse


class Sink(http.server.BaseHTTPRequestHandler):
    answered = 0
    limit = None

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8", "replace")
        raw_data = body.split("data=", 1)[1] if "data=" in body else None
        entry = {
            "path": self.path,
            "acceptEncoding": self.headers.get("Accept-Encoding"),
            "contentType": self.headers.get("Content-Type"),
            "body": body,
            "bareEquals": raw_data is not None and "=" in raw_data,
            "ip": None,
            "batch": None,
        }
        try:
            fields = urllib.parse.parse_qs(body, keep_blank_values=True, strict_parsing=True)
            entry["ip"] = fields.get("ip", [None])[0]
            data = fields["data"][0]
            entry["batch"] = json.loads(base64.b64decode(data, validate=True).decode("utf-8"))
        except Exception as error:  # the test reports what did not decode
            entry["error"] = repr(error)
        answered = Sink.answered
        Sink.answered += 1
        entry["dropped"] = Sink.limit is not None and answered >= Sink.limit
        with open(sys.argv[1], "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")
        if entry["dropped"]:
            self.close_connection = True
            return
        reply = b"1"
        self.send_response(200)
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


def main():
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    Sink.limit = int(sys.argv[3]) if len(sys.argv) > 3 else None
    http.server.HTTPServer.allow_reuse_address = True
    # One request at a time, so that the count of answered requests follows their order.
    server = http.server.HTTPServer(("127.0.0.1", port), Sink)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
