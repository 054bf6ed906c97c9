"""The application's API: "POST /_server/api/mount" and "POST /_server/api/eval".

Only the application may call it. A caller must
- be on this machine: a loopback peer socket;
- run as the server's own user, or as root: any user of the machine can reach 127.0.0.1 and
  could otherwise have this user's folders served to it;
- name a loopback host: a web page whose domain name has been rebound to 127.0.0.1 is refused;
- send no "Origin" header: browsers send one with every POST, so no page, not even one served
  here, can mount the user's folders or push scripts;
- send a JSON object of at most 1 MiB as "application/json", nested no deeper than the parser goes.
Every refusal is an HTTP error with {"error": text}.
"""

import ipaddress
import json
import os

from .mounts import is_token
from .peer_user import peer_uid

MAX_BODY_BYTES = 1 << 20
PREFIX = "/_server/api/"


class ApiError(Exception):
    def __init__(self, status, message):
        super().__init__(message)
        self.status = status
        self.message = message


def is_loopback_address(text):
    try:
        return ipaddress.ip_address(text).is_loopback
    except ValueError:
        return False


def host_name(host_header):
    """The host part of a Host header value ("[::1]:80" gives "::1")."""
    host = host_header.strip()
    if host.startswith("["):
        end = host.find("]")
        if end < 0:
            return None
        rest = host[end + 1:]
        if rest and not (rest.startswith(":") and rest[1:].isascii() and rest[1:].isdigit()):
            return None
        return host[1:end]
    name, colon, port = host.partition(":")
    if colon and not (port.isascii() and port.isdigit()):
        return None
    return name


def is_loopback_host(host_header):
    name = host_name(host_header)
    if not name:
        return False
    return name.lower() == "localhost" or is_loopback_address(name)


def check_caller(peer, server_port, headers):
    peer_address, peer_port = peer[0], peer[1]
    if not is_loopback_address(peer_address):
        raise ApiError(403, "the API answers only this machine")
    if peer_uid(peer_address, peer_port, server_port) not in (os.getuid(), 0):
        raise ApiError(403, "the API answers only its own user")
    hosts = headers.get_all("Host") or []
    if len(hosts) != 1 or not is_loopback_host(hosts[0]):
        raise ApiError(403, "the API answers only a loopback host name")
    if headers.get("Origin") is not None:
        raise ApiError(403, "the API does not answer web pages")


def read_json_object(headers, body_file):
    """Reads and parses the request body; raises ApiError (400, 411, 413)."""
    media_type, _, parameters = (headers.get("Content-Type") or "").partition(";")
    if media_type.strip().lower() != "application/json":
        raise ApiError(400, "the body must be sent as application/json")
    for parameter in parameters.split(";"):
        name, _, value = parameter.partition("=")
        if name.strip().lower() == "charset" and value.strip().strip('"').lower() not in ("utf-8", "utf8"):
            raise ApiError(400, "the body must be UTF-8")
    if headers.get("Transfer-Encoding") is not None:
        raise ApiError(411, "the body must be sent with a Content-Length")
    lengths = headers.get_all("Content-Length") or []
    if len(lengths) != 1:
        raise ApiError(411, "the body must be sent with one Content-Length")
    length_text = lengths[0].strip()
    if not (length_text.isascii() and length_text.isdigit()):
        raise ApiError(400, "the Content-Length is not a number")
    length = int(length_text)
    if length > MAX_BODY_BYTES:
        raise ApiError(413, "the body is larger than 1 MiB")
    body = body_file.read(length)
    if len(body) != length:
        raise ApiError(400, "the body ended early")
    try:
        payload = json.loads(body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        raise ApiError(400, "the body is not JSON")
    except RecursionError:
        # Arrays or objects nested deeper than the parser goes: no call of the application's.
        raise ApiError(400, "the body is nested too deeply")
    if not isinstance(payload, dict):
        raise ApiError(400, "the body must be a JSON object")
    return payload


def is_valid_text(value):
    """A string that survives UTF-8 encoding (JSON lets lone surrogates through)."""
    if not isinstance(value, str):
        return False
    try:
        value.encode("utf-8")
        return True
    except UnicodeEncodeError:
        return False


class Api:
    def __init__(self, mounts, events):
        self._mounts = mounts
        self._events = events
        self._endpoints = {"mount": self._mount, "eval": self._eval}

    def has_endpoint(self, name):
        return name in self._endpoints

    def call(self, name, payload):
        """The reply object for a known endpoint; raises ApiError."""
        return {"result": self._endpoints[name](payload)}

    def _mount(self, payload):
        path = payload.get("path")
        if not is_valid_text(path) or "\0" in path or not os.path.isabs(path):
            raise ApiError(400, '"path" must be the absolute path of a folder')
        folder = os.path.normpath(path)
        if not os.path.basename(folder):
            raise ApiError(400, "the root folder is not served")
        if not os.path.isdir(folder):
            raise ApiError(404, "no such folder")
        token = payload.get("token")
        if token is not None and not is_token(token):
            raise ApiError(400, '"token" must be 16 hexadecimal digits')
        return {"url": self._mounts.mount(folder, token).url}

    def _eval(self, payload):
        script = payload.get("script")
        if not is_valid_text(script):
            raise ApiError(400, '"script" must be a text')
        return {"clients": self._events.broadcast_script(script)}
