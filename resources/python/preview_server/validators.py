"""Entity tags, so that a client that already holds an answer's body is told "304 Not Modified"
instead of being sent it again: a mirror's browser reloading a page after a save, whose scripts
and images mostly did not change.

Every answer still says "Cache-Control: no-cache", so a client asks every time and never uses a
copy the server did not confirm. A tag is a digest of the very bytes the answer carries: any change
of them changes it, however soon after the previous one it comes (a modification time, whose
steps are coarser than two quick saves, would not). If-Modified-Since is therefore not honoured:
a date cannot tell two versions of one second apart.
"""

import hashlib

# Files up to this size are read whole and tagged; larger ones (videos) are sent in pieces, untagged.
MAX_TAGGED_BYTES = 4 << 20


def entity_tag(body):
    """The strong entity tag of `body`."""
    return '"%s"' % hashlib.blake2b(body, digest_size=16).hexdigest()


def none_match_names(header, tag):
    """Whether an If-None-Match header names `tag` or is "*": the client holds this very body.
    The comparison is the weak one the header asks for: a "W/" prefix is disregarded."""
    if header is None or tag is None:
        return False
    value = header.strip()
    if value == "*":
        return True
    for candidate in value.split(","):
        candidate = candidate.strip()
        if candidate.startswith("W/"):
            candidate = candidate[2:]
        if candidate == tag:
            return True
    return False
