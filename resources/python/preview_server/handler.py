"""Answers one HTTP connection: files of mounted folders, resources, the event stream, the API.

Routes:
  GET/HEAD /<token>/<folder name>/<path>   a file of a mounted folder ("/" gives "index.html";
                                           folders are never listed, hidden names never served
                                           but the preview page ".temp.html"); HTML pages get the
                                           reloader
  GET/HEAD /_server/resources/DeviceImages/<path>, /_server/resources/VorlenTranspiler/<path>
  GET/HEAD /_server/reloader.js            the script that follows the event stream
  GET      /_server/events                 Server-Sent Events: one "eval" event per script sent
  POST     /_server/api/<mount|eval>       the application's API (api.py)
Every response says "Cache-Control: no-cache"; errors are JSON objects {"error": text}. Files up to
MAX_TAGGED_BYTES, pages and the reloader carry an entity tag, and a request naming it in
If-None-Match is answered "304 Not Modified" (validators.py).

The application's own requests carry the launch's key (app_key.py): its preview's page in the
address ("preview-key=KEY" in the query), which the answer turns into a cookie for the page's other
requests, and its API calls in that cookie. What they may hold is set aside for them
(connections.py); the key never appears in the request log.
"""

import email.utils
import json
import os
import socket
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler

from . import events
from .app_key import KEY_NAME, cookie_names_key, query_names_key, without_key
from .limits import HeadReader, is_loopback
from .api import PREFIX as API_PREFIX, ApiError, check_caller, read_json_object
from .content_types import content_type_for, is_html
from .paths import Refused, decode_request_path, not_found, open_inside, real_folder, resolve_inside
from .ranges import Unsatisfiable, parse_range
from .validators import MAX_TAGGED_BYTES, entity_tag, none_match_names

RESOURCE_FOLDERS = ("DeviceImages", "VorlenTranspiler")
RELOADER_TAG = b'<script src="/_server/reloader.js"></script>'
COFFEE_SCRIPT = ["vorlen", "coffee-script.js"]
# The one hidden file of a project that is served: the page the application writes for its own
# preview (the project's "index.html" with its scripts adjusted) and then loads from here.
PREVIEW_PAGE = [".temp.html"]
CHUNK_BYTES = 1 << 16
# What a refused client may still send, and for how long, before its connection is closed anyway.
DRAIN_MAX_BYTES = 16 << 20
DRAIN_SECONDS = 2.0
# Larger pages are sent as they are, without the reloader.
MAX_INJECTED_PAGE_BYTES = 16 << 20
# The request line and headers together; a browser's are a few hundred bytes.
MAX_HEAD_BYTES = 32 << 10
# From a request's first byte to the end of its head, and for an API call's body.
HEAD_SECONDS = 10.0
BODY_SECONDS = 20.0
# An event stream's writes must be taken within this time, or the stream is dropped: its client does
# not read it. The stream's send buffer is kept small, so that a client that never reads is found
# out within its first writes (events.PRELUDE) and not only after megabytes.
STREAM_WRITE_SECONDS = 10.0
STREAM_SEND_BUFFER = 32 << 10
REFUSED_REQUEST = "too many open connections"


def with_reloader(page):
    """The page with the reloader's script tag before "</head>", else "</body>", else at the end."""
    lowered = page.lower()
    for marker in (b"</head>", b"</body>"):
        at = lowered.find(marker)
        if at >= 0:
            return page[:at] + RELOADER_TAG + page[at:]
    return page + RELOADER_TAG


def url_path(segments, is_folder):
    path = "/" + "/".join(urllib.parse.quote(os.fsencode(segment), safe="!$&'()*+,;=:@") for segment in segments)
    return path + "/" if is_folder else path


class PreviewRequestHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VorlenPreviewServer"
    sys_version = ""
    # Seconds a connection may sit idle or stall a read or write before it is dropped.
    timeout = 60
    # Every write goes out at once: with Nagle's algorithm, a write that follows an unacknowledged
    # one waits for the client's delayed acknowledgement, tens of milliseconds on a kept-alive
    # connection.
    disable_nagle_algorithm = True

    # Set when an answer leaves a request body unread (see `drain`).
    _drain_after_answer = False
    # Set while answering a request whose address carried the application's key: the answer sets
    # the key's cookie.
    _set_key_cookie = False

    @property
    def context(self):
        return self.server.context

    def finish(self):
        super().finish()
        if self._drain_after_answer:
            drain(self.connection)

    # ---- reading requests under limits

    def handle_one_request(self):
        # A connection comes here once its first bytes have (app.PreviewServer.serve). Waiting for
        # a later request is bounded by `timeout`, and the connection may be cut meanwhile to make
        # room for another (connections.py), which ends the wait; once a request's first byte has
        # come, the rest of its head must follow within HEAD_SECONDS and MAX_HEAD_BYTES.
        try:
            if not self.rfile.peek(1):
                self.close_connection = True
                return
        except (TimeoutError, OSError):
            self.close_connection = True
            return
        self._set_key_cookie = False
        self.server.connections.request_started(self.connection)
        stream = self.rfile
        self.rfile = HeadReader(stream, MAX_HEAD_BYTES)
        self.server.deadlines.set(self.connection, HEAD_SECONDS)
        try:
            super().handle_one_request()
        finally:
            self.rfile = stream
            self.server.deadlines.clear(self.connection)
            self.server.connections.request_answered(self.connection)

    def _end_of_head(self):
        """The stream back from the head's reader once the head has been read; that reader."""
        reader = self.rfile
        if isinstance(reader, HeadReader):
            self.rfile = reader.stream
        self.server.deadlines.clear(self.connection)
        return reader if isinstance(reader, HeadReader) else None

    def read_body(self, read):
        """Runs `read` (which reads the request body) within BODY_SECONDS."""
        self.server.deadlines.set(self.connection, BODY_SECONDS)
        try:
            return read()
        finally:
            self.server.deadlines.clear(self.connection)

    # ---- methods

    def do_GET(self):
        self._serve(head=False)

    def do_HEAD(self):
        self._serve(head=True)

    def do_POST(self):
        path = self.path.split("?", 1)[0]
        if not path.startswith(API_PREFIX):
            self._refuse_post(405, "only the API takes POST", extra=[("Allow", "GET, HEAD")])
            return
        try:
            check_caller(self.client_address, self.server.server_address[1], self.headers)
            endpoint = path[len(API_PREFIX):]
            if not self.context.api.has_endpoint(endpoint):
                raise ApiError(404, "no such endpoint")
            payload = self.read_body(lambda: read_json_object(self.headers, self.rfile))
            reply = self.context.api.call(endpoint, payload)
        except ApiError as error:
            self._refuse_post(error.status, error.message)
            return
        self.send_json(200, reply)

    def _refuse_post(self, status, message, extra=()):
        # The body may be left unread: the connection cannot carry another request, and what the
        # client still sends is read and dropped, so that it does not lose the answer.
        self.send_json(status, {"error": message}, close=True, extra=extra)
        self._drain_after_answer = True

    # ---- routing

    def _serve(self, head):
        if self.headers.get("Transfer-Encoding") or self.headers.get("Content-Length", "0").strip() != "0":
            self.close_connection = True  # a body is never read here: it must not pass for the next request
        try:
            request_path = decode_request_path(self.path)
            segments = request_path.segments
            if segments[:1] == ["_server"]:
                self._serve_server_path(segments[1:], request_path, head)
            else:
                self._serve_mounted(segments, request_path, head)
        except Refused as refusal:
            self.send_json(refusal.status, {"error": refusal.message})

    def _serve_server_path(self, segments, request_path, head):
        if segments == ["reloader.js"]:
            self.send_content(200, "text/javascript; charset=utf-8", self.context.reloader_source, head, ranges=True,
                              etag=self.context.reloader_tag)
        elif segments == ["events"]:
            self._serve_events(head)
        elif len(segments) >= 3 and segments[0] == "resources" and segments[1] in RESOURCE_FOLDERS:
            folder = real_folder(os.path.join(self.context.resources_root, segments[1]))
            self._serve_file(folder, segments[2:], request_path, head, add_reloader=False)
        elif segments[:1] == ["api"]:
            self.send_json(405, {"error": "the API takes POST"}, extra=[("Allow", "POST")])
        else:
            raise not_found()

    def _serve_mounted(self, segments, request_path, head):
        mount = self.context.mounts.find(segments[0]) if len(segments) >= 2 else None
        if mount is None or segments[1] != mount.name:
            raise not_found()
        if len(segments) == 2 and not request_path.is_folder:
            self._redirect(url_path(segments, True))
            return
        root = real_folder(mount.root)
        relative = segments[2:]
        if relative == COFFEE_SCRIPT and not os.path.lexists(os.path.join(root, *COFFEE_SCRIPT)):
            # The preview page names the compiler beside the project's runtime; a project without
            # a copy of its own gets the application's.
            bundled = real_folder(os.path.join(self.context.resources_root, "VorlenTranspiler"))
            self._serve_file(bundled, ["coffee-script.js"], request_path, head, add_reloader=False)
            return
        self._serve_file(root, relative, request_path, head, add_reloader=True, allowed_hidden=[PREVIEW_PAGE])

    # ---- files

    def _serve_file(self, root, relative, request_path, head, add_reloader, allowed_hidden=()):
        target = resolve_inside(root, relative, allowed_hidden)
        name = relative[-1] if relative else ""
        if os.path.isdir(target):
            if not request_path.is_folder:
                self._redirect(url_path(request_path.segments, True))
                return
            relative = relative + ["index.html"]
            name = "index.html"
            target = resolve_inside(root, relative, allowed_hidden)
        elif request_path.is_folder:
            raise not_found()
        opened = open_inside(root, target, allowed_hidden)
        try:
            content_type = content_type_for(name)
            page = add_reloader and is_html(name) and opened.size <= MAX_INJECTED_PAGE_BYTES
            if page or opened.size <= MAX_TAGGED_BYTES:
                # Read whole, so that the tag is of the bytes sent even when the file changes meanwhile.
                body = read_whole(opened)
                if page:
                    body = with_reloader(body)
                self.send_content(200, content_type, body, head, last_modified=opened.status.st_mtime, ranges=True,
                                  etag=entity_tag(body))
            else:
                self._send_opened_file(opened, content_type, head)
        finally:
            opened.close()

    def _send_opened_file(self, opened, content_type, head):
        size = opened.size
        last_modified = http_date(opened.status.st_mtime)
        try:
            byte_range = parse_range(self._range_header(last_modified), size)
        except Unsatisfiable:
            self.send_json(416, {"error": "the range lies past the end"}, extra=[("Content-Range", "bytes */%d" % size)])
            return
        first, last = byte_range if byte_range else (0, size - 1)
        length = last - first + 1 if size else 0
        self.send_response(206 if byte_range else 200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(length))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Last-Modified", last_modified)
        if byte_range:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
        if head or length > CHUNK_BYTES:
            self.end_headers()
            if head:
                return
        else:
            # A small file goes out with its head in one write.
            chunk = os.pread(opened.fd, length, first)
            self.end_headers(chunk)
            if len(chunk) < length:
                self.close_connection = True  # the file shrank: the promised length cannot be kept
            return
        offset, remaining = first, length
        while remaining > 0:
            chunk = os.pread(opened.fd, min(CHUNK_BYTES, remaining), offset)
            if not chunk:
                # The file shrank while being sent: the promised length cannot be kept.
                self.close_connection = True
                return
            self.wfile.write(chunk)
            offset += len(chunk)
            remaining -= len(chunk)

    def _range_header(self, last_modified, etag=None):
        value = self.headers.get("Range")
        if_range = self.headers.get("If-Range")
        if value is not None and if_range is not None and if_range.strip() not in (last_modified, etag):
            return None  # the client's copy is of another version: send it whole
        return value

    # ---- event stream

    def _serve_events(self, head):
        if head:
            self.send_content(200, "text/event-stream", b"", head=True)
            return
        client = self.context.events.connect(self.client_address[0])
        if client is None:
            self.send_json(503, {"error": "too many open event streams"})
            return
        try:
            self.send_response(200)
            self.send_header("Content-Type", "text/event-stream")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, STREAM_SEND_BUFFER)
            self.connection.settimeout(STREAM_WRITE_SECONDS)
            self.wfile.write(b"retry: 2000\n\n" + events.PRELUDE)
            while True:
                message = client.next_message()
                self.wfile.write(message if message is not None else events.KEEPALIVE)
        except TimeoutError:
            self.log_message("event stream dropped: its client does not read it")
        except (events.Closed, OSError):
            pass
        finally:
            self.context.events.disconnect(client)

    # ---- responses

    def end_headers(self, body=b""):
        """Ends the head and sends it, with `body` (a small one) in the same write: a client then
        gets a whole answer in one piece."""
        if self._set_key_cookie:
            # For this server's pages only: no script of the page reads it, and no other site gets it.
            self.send_header("Set-Cookie", "%s=%s; Path=/; HttpOnly; SameSite=Strict" % (KEY_NAME, self.server.context.key))
        self.send_header("Cache-Control", "no-cache")
        self.send_header("X-Content-Type-Options", "nosniff")
        if self.request_version == "HTTP/0.9" or not hasattr(self, "_headers_buffer"):
            super().end_headers()
            if body:
                self.wfile.write(body)
            return
        self._headers_buffer.append(b"\r\n")
        if body:
            self._headers_buffer.append(body)
        self.flush_headers()

    def send_content(self, status, content_type, body, head, last_modified=None, extra=(), close=False, ranges=False, etag=None):
        """A whole body held in memory; with `ranges`, a byte range of it when one is asked for.
        With `etag`, a request whose If-None-Match names it gets "304 Not Modified" and no body."""
        held = etag is not None and none_match_names(self.headers.get("If-None-Match"), etag)
        if held and status == 200 and self.command in ("GET", "HEAD"):
            self.send_response(304)
            self.send_header("ETag", etag)
            if last_modified is not None:
                self.send_header("Last-Modified", http_date(last_modified))
            self.end_headers()
            return
        first, last = 0, len(body) - 1
        byte_range = None
        if ranges:
            date = http_date(last_modified) if last_modified is not None else None
            try:
                byte_range = parse_range(self._range_header(date, etag) if date or etag else self.headers.get("Range"), len(body))
            except Unsatisfiable:
                self.send_json(416, {"error": "the range lies past the end"}, extra=[("Content-Range", "bytes */%d" % len(body))])
                return
        if byte_range:
            first, last = byte_range
            status = 206
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(last - first + 1 if body else 0))
        if ranges:
            self.send_header("Accept-Ranges", "bytes")
        if last_modified is not None:
            self.send_header("Last-Modified", http_date(last_modified))
        if etag is not None:
            self.send_header("ETag", etag)
        if byte_range:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, len(body)))
        for name, value in extra:
            self.send_header(name, value)
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        sent = body[first:last + 1] if not head and body else b""
        if len(sent) <= CHUNK_BYTES:
            self.end_headers(sent)
        else:
            self.end_headers()
            self.wfile.write(sent)

    def send_json(self, status, value, close=False, extra=()):
        body = json.dumps(value).encode("utf-8")
        self.send_content(status, "application/json", body, head=self.command == "HEAD", extra=extra, close=close)

    def _redirect(self, location):
        query = self.path.partition("?")[2]
        if query:
            location += "?" + query
        self.send_json(301, {"error": "moved"}, extra=[("Location", location)])

    def parse_request(self):
        reader = self.rfile if isinstance(self.rfile, HeadReader) else None
        try:
            parsed = super().parse_request()
        finally:
            self._end_of_head()
        if reader is not None and reader.exceeded:
            if parsed:
                self._drain_after_answer = True  # the rest of the head is still unread
                if reader.lines <= 1:
                    self.send_error(414, "the request line is too long")
                else:
                    self.send_error(431, "the request head is too large")
            return False
        if not parsed:
            return False
        if self.request_version == "HTTP/0.9":
            self.send_error(400, "HTTP/0.9 is not served")
            return False
        own = self._carries_key()
        if not self.server.connections.request_read(self.connection, own):
            # Cut meanwhile (the answer goes nowhere), or another local process's request while
            # those already take all they may.
            self.send_json(503, {"error": REFUSED_REQUEST}, close=True)
            return False
        return True

    def _carries_key(self):
        """Whether the request is the application's: from this machine, with the launch's key in
        its address or its cookie. A key in the address is answered with the key's cookie."""
        key = self.server.context.key
        if key is None or not is_loopback(self.client_address[0]):
            return False
        if query_names_key(self.path, key):
            self._set_key_cookie = True
            return True
        return any(cookie_names_key(value, key) for value in self.headers.get_all("Cookie") or [])

    def send_error(self, code, message=None, explain=None):
        # Malformed requests and unsupported methods: the same JSON form as every other error,
        # with a status line even when the request line was too broken to name a version.
        if self.request_version == "HTTP/0.9":
            self.request_version = "HTTP/1.0"
        if message is None:
            message = self.responses.get(code, ("error",))[0]
        body = json.dumps({"error": message}).encode("utf-8")
        self.close_connection = True
        self.send_response(code)
        self.send_header("Connection", "close")
        if code >= 200 and code not in (204, 304):
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
        self.end_headers(body if self.command != "HEAD" and code >= 200 and code not in (204, 304) else b"")

    def version_string(self):
        return self.server_version

    # ---- logging

    def log_request(self, code="-", size="-"):
        code = getattr(code, "value", code)
        self.context.log.line(self.client_address[0], "%s %s" % (without_key(self.requestline) or "-", code))

    def log_message(self, format, *args):
        self.context.log.line(self.client_address[0], format % args)


def drain(connection):
    """Ends the answer and reads what the client still sends: closing a socket with unread input
    resets the connection, and the client would lose the answer it has not read yet."""
    try:
        connection.shutdown(socket.SHUT_WR)
        deadline = time.monotonic() + DRAIN_SECONDS
        received = 0
        while received < DRAIN_MAX_BYTES:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return
            connection.settimeout(remaining)
            chunk = connection.recv(CHUNK_BYTES)
            if not chunk:
                return
            received += len(chunk)
    except OSError:
        pass


def http_date(timestamp):
    return email.utils.formatdate(timestamp, usegmt=True)


def read_whole(opened):
    parts = []
    offset = 0
    while True:
        chunk = os.pread(opened.fd, CHUNK_BYTES, offset)
        if not chunk:
            return b"".join(parts)
        parts.append(chunk)
        offset += len(chunk)
