"""Starts the real preview server on this machine and talks raw HTTP to it.

The server is started as the application starts it: the interpreter, the script as its one
argument, and exactly the six environment variables. Requests go out through http.client, which
sends the request path exactly as given (no "../" folding, no re-escaping), like curl --path-as-is.
"""

import http.client
import json
import os
import queue
import re
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER_SCRIPT = os.environ.get("VORLEN_SERVER_SCRIPT") or os.path.join(HERE, "..", "..", "resources", "python", "run.py")
READY_LINE = re.compile(r'^\{"signal": "ready", "url": "http://127\.0\.0\.1:(\d+)"\}$')
# Python's start alone takes over a second on a loaded machine.
START_TIMEOUT = 30.0


def application_url(mount_url):
    """The mount reply's path percent-escaped the way the application escapes it (UTF-8; the
    generic and sub-component delimiters stay as they are)."""
    return urllib.parse.quote(mount_url, safe="!$&'()*+,;=:/?#[]@")


def server_environment(resources=None, parent_pid=None):
    environment = {
        "PYTHONUNBUFFERED": "1",
        "DESKTOPAPP": "1",
        "PYTHONDONTWRITEBYTECODE": "1",
        "TEMPDIR": os.environ.get("TMPDIR", "/tmp"),
        "PARENT_PROCESS": str(parent_pid if parent_pid is not None else os.getpid()),
    }
    if resources is not None:
        environment["BUNDLE_RESOURCE_PATH"] = resources
    return environment


class Response:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body

    def header(self, name):
        return self.headers.get(name.lower())

    def json(self):
        return json.loads(self.body.decode("utf-8"))


class RunningServer:
    """One server process; its standard output is read on a thread into `lines`."""

    def __init__(self, resources=None, parent_pid=None, environment=None):
        self.process = subprocess.Popen(
            [sys.executable, SERVER_SCRIPT],
            env=environment or server_environment(resources, parent_pid),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self._lines = queue.Queue()
        self.lines = []
        threading.Thread(target=self._read, args=(self.process.stdout, self._lines), daemon=True).start()
        self.errors = []
        threading.Thread(target=self._read, args=(self.process.stderr, None), daemon=True).start()
        self.ready_line = self.next_line(START_TIMEOUT)
        match = READY_LINE.match(self.ready_line or "")
        if not match:
            self.stop()
            raise AssertionError("no ready line; output %r, errors %r" % (self.ready_line, self.errors))
        self.port = int(match.group(1))
        self.base_url = "http://127.0.0.1:%d" % self.port

    def _read(self, stream, lines):
        for raw in iter(stream.readline, b""):
            text = raw.decode("utf-8", "replace").rstrip("\n")
            if lines is None:
                self.errors.append(text)
            else:
                lines.put(text)

    def next_line(self, timeout=60.0):
        try:
            line = self._lines.get(timeout=timeout)
        except queue.Empty:
            return None
        self.lines.append(line)
        return line

    def wait_for_line(self, predicate, timeout=60.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            line = self.next_line(max(0.0, deadline - time.monotonic()))
            if line is not None and predicate(line):
                return line
        return None

    def alive(self):
        return self.process.poll() is None

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()

    # ---- requests

    def request(self, method, path, body=None, headers=None, host="127.0.0.1", source=None):
        """One request on a fresh connection; `headers` may replace Host or leave it out (None)."""
        headers = dict(headers or {})
        connection = http.client.HTTPConnection(host, self.port, timeout=10,
                                                source_address=(source, 0) if source else None)
        try:
            connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
            if "Host" not in headers:
                headers["Host"] = "127.0.0.1:%d" % self.port
            for name, value in headers.items():
                for one in value if isinstance(value, list) else [value]:
                    if one is not None:
                        connection.putheader(name, one)
            if body is not None and "Content-Length" not in headers and "Transfer-Encoding" not in headers:
                connection.putheader("Content-Length", str(len(body)))
            connection.endheaders(body)
            response = connection.getresponse()
            content = response.read()
            return Response(response.status, {k.lower(): v for k, v in response.getheaders()}, content)
        finally:
            connection.close()

    def get(self, path, headers=None, **options):
        return self.request("GET", path, headers=headers, **options)

    def api(self, endpoint, payload, headers=None, **options):
        all_headers = {"Content-Type": "application/json"}
        all_headers.update(headers or {})
        body = payload if isinstance(payload, bytes) else json.dumps(payload).encode("utf-8")
        return self.request("POST", "/_server/api/" + endpoint, body=body, headers=all_headers, **options)

    def mount(self, folder):
        """The application's project URL path for the folder (the escaped mount URL)."""
        response = self.api("mount", {"path": folder})
        if response.status != 200:
            raise AssertionError("mount of %s answered %d %r" % (folder, response.status, response.body))
        return application_url(response.json()["result"]["url"])

    def open_event_stream(self):
        """A socket on "/_server/events" whose response headers have been read."""
        stream = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        stream.sendall(b"GET /_server/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n")
        reader = stream.makefile("rb")
        status_line = reader.readline()
        headers = []
        while True:
            line = reader.readline()
            if line in (b"\r\n", b"\n", b""):
                break
            headers.append(line.decode("latin-1").strip())
        return EventStream(stream, reader, status_line.decode("latin-1").strip(), headers)


class EventStream:
    def __init__(self, stream, reader, status_line, headers):
        self.socket = stream
        self.reader = reader
        self.status_line = status_line
        self.headers = headers

    def next_event(self):
        """(event name, data) of the next event, skipping comments and retry lines."""
        name, data = "message", []
        while True:
            line = self.reader.readline()
            if not line:
                return None
            text = line.decode("utf-8").rstrip("\r\n")
            if text == "":
                if data:
                    return name, "\n".join(data)
                name = "message"
                continue
            field, _, value = text.partition(":")
            value = value[1:] if value.startswith(" ") else value
            if field == "event":
                name = value
            elif field == "data":
                data.append(value)

    def close(self):
        self.reader.close()
        self.socket.close()
