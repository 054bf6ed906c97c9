"""The launch's key, by which the server tells the application's own requests from everyone else's.

The application makes a new random key at each launch and gives it to the server in PREVIEW_KEY.
Its preview loads its page with "preview-key=KEY" in the address's query; the answer sets a cookie
of that name, which the page's other requests (its scripts, images, the compiler) then carry, and
the application sends the same cookie with its API calls. The page's address never leaves this
machine: the address mirrors are given has no key. A request with the key is counted as the
application's (connections.py), nothing more: the API checks its callers as before.
"""

import hmac
import re
import urllib.parse

KEY_NAME = "preview-key"
KEY = re.compile(r"[0-9a-f]{32,128}")
_IN_REQUEST_LINE = re.compile(r"(?<=[?&])" + re.escape(KEY_NAME) + r"=[^&#\s]*&?")


def key_from_environment(value):
    """The key from PREVIEW_KEY, or None when it is unset or not a key."""
    text = (value or "").strip()
    return text if KEY.fullmatch(text) else None


def _same(given, key):
    return hmac.compare_digest(given.encode("utf-8", "replace"), key.encode("ascii"))


def query_names_key(target, key):
    """Whether the query of a request target holds the key."""
    query = target.partition("?")[2].partition("#")[0]
    if KEY_NAME not in query:
        return False
    return any(name == KEY_NAME and _same(value, key) for name, value in urllib.parse.parse_qsl(query, keep_blank_values=True))


def cookie_names_key(header, key):
    """Whether a Cookie header's value holds the key's cookie."""
    for pair in header.split(";"):
        name, equals, value = pair.strip().partition("=")
        if equals and name == KEY_NAME and _same(value.strip().strip('"'), key):
            return True
    return False


def without_key(request_line):
    """The request line with the key taken out of its query, for the log."""
    if not request_line or KEY_NAME not in request_line:
        return request_line
    cleaned, found = _IN_REQUEST_LINE.subn("", request_line)
    if found:
        # A query left empty or ending in "&" by the removal loses that sign too.
        cleaned = re.sub(r"[?&](?=\s|$)", "", cleaned)
    return cleaned
