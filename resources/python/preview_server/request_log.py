"""One plain line per request on standard output, beside the ready line.

The application reads every output line that starts with "{" as a JSON message, so a log line
always starts with the peer's address, and anything a client sent is escaped to printable ASCII:
no request can forge a message or split a line.
"""

import sys
import threading

MAX_FIELD = 400


def printable(text):
    escaped = text.encode("ascii", "backslashreplace").decode("ascii")
    escaped = "".join(ch if " " <= ch <= "~" else "\\x%02x" % ord(ch) for ch in escaped)
    if len(escaped) > MAX_FIELD:
        escaped = escaped[:MAX_FIELD] + "..."
    return escaped


class RequestLog:
    def __init__(self, stream=None):
        self._stream = stream or sys.stdout
        self._lock = threading.Lock()

    def line(self, peer, text):
        self.write("%s %s" % (printable(peer), printable(text)))

    def write(self, line):
        with self._lock:
            try:
                self._stream.write(line + "\n")
                self._stream.flush()
            except (OSError, ValueError):
                pass  # the application stopped reading; serving goes on
