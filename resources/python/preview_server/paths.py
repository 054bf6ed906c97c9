"""Turns a request path into a file inside one served folder, or refuses it.

The path is percent-decoded exactly once. Decoded NUL and backslash, and any ".." segment, are
refused outright; whatever is left must resolve (symbolic links followed) to a place inside the
real path of the folder it is served from, and the file actually opened is checked again through
/proc, so a link swapped in between the check and the open cannot lead outside either.

Hidden files and folders (a name that starts with ".": ".git", ".env") are never served, neither
as asked nor as a link resolves, apart from the few names a caller allows by their whole path.
"""

import os
import stat
import urllib.parse


class Refused(Exception):
    """A request path that is malformed (400) or names nothing that may be served (404)."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status
        self.message = message


def not_found():
    return Refused(404, "not found")


class RequestPath:
    def __init__(self, segments, is_folder):
        self.segments = segments  # decoded, without empty and "." segments
        self.is_folder = is_folder  # the path ended with "/"


def decode_request_path(target):
    """Splits a request target ("/a/b%20c/?q") into decoded segments; raises Refused(400)."""
    path = target.split("?", 1)[0]
    if not path.startswith("/"):
        raise Refused(400, "the request path must start with /")
    raw = urllib.parse.unquote_to_bytes(path)
    if b"\0" in raw:
        raise Refused(400, "the request path holds a NUL character")
    if b"\\" in raw:
        raise Refused(400, "the request path holds a backslash")
    text = os.fsdecode(raw)
    parts = text.split("/")
    if ".." in parts:
        raise Refused(400, "the request path climbs out of its folder")
    segments = [part for part in parts if part not in ("", ".")]
    return RequestPath(segments, text.endswith("/"))


def is_hidden_name(name):
    return name.startswith(".")


def refuse_hidden(relative, allowed=()):
    """Refused(404) when a segment of the path below a folder names a hidden file or folder,
    unless the whole path is one of `allowed` (each a list of segments)."""
    if any(is_hidden_name(segment) for segment in relative) and list(relative) not in [list(a) for a in allowed]:
        raise not_found()


def relative_segments(real_root, path):
    """The segments of a resolved path below the real folder ([] for the folder itself)."""
    if path == real_root:
        return []
    return os.path.relpath(path, real_root).split(os.sep)


def is_inside(real_root, path):
    if path == real_root:
        return True
    prefix = real_root if real_root.endswith(os.sep) else real_root + os.sep
    return path.startswith(prefix)


def real_folder(root):
    """The real path of a served folder; Refused(404) when it is gone."""
    real_root = os.path.realpath(root)
    if not os.path.isdir(real_root):
        raise not_found()
    return real_root


def resolve_inside(real_root, segments, allowed_hidden=()):
    """The real path that the segments name below the folder; Refused(404) outside it, and for a
    hidden name in the segments or in the path they resolve to."""
    refuse_hidden(segments, allowed_hidden)
    candidate = os.path.realpath(os.path.join(real_root, *segments))
    if not is_inside(real_root, candidate):
        raise not_found()
    refuse_hidden(relative_segments(real_root, candidate), allowed_hidden)
    return candidate


class OpenedFile:
    def __init__(self, fd, status, path):
        self.fd = fd
        self.status = status
        self.path = path

    @property
    def size(self):
        return self.status.st_size

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


def open_inside(real_root, path, allowed_hidden=()):
    """Opens a regular file at a resolved path below the folder; Refused(404) for anything else,
    hidden files included.

    Opening does not block on a named pipe, and never makes a terminal the controlling one.
    """
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | os.O_NOCTTY)
    except OSError:
        raise not_found()
    try:
        status = os.fstat(fd)
        if not stat.S_ISREG(status.st_mode):
            raise not_found()
        try:
            opened = os.readlink("/proc/self/fd/%d" % fd)
        except OSError:
            opened = path  # no /proc: the resolved path was already checked
        if not is_inside(real_root, opened):
            raise not_found()
        refuse_hidden(relative_segments(real_root, opened), allowed_hidden)
        return OpenedFile(fd, status, opened)
    except BaseException:
        os.close(fd)
        raise
