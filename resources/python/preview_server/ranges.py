"""Byte ranges ("Range: bytes=…") for video seeking. One range per request is honoured."""

import re

_DIGITS = re.compile(r"[0-9]*")


class Unsatisfiable(Exception):
    """A well-formed range that lies wholly past the end of the content (416)."""


def parse_range(header, size):
    """Answers (first, last) inclusive, or None to send the whole content.

    A header that is absent, malformed or asks for several ranges is ignored, as HTTP allows.
    """
    if not header:
        return None
    unit, _, spec = header.strip().partition("=")
    if unit.strip().lower() != "bytes" or "," in spec:
        return None
    first_text, dash, last_text = spec.strip().partition("-")
    first_text, last_text = first_text.strip(), last_text.strip()
    if not dash or not _DIGITS.fullmatch(first_text) or not _DIGITS.fullmatch(last_text):
        return None
    if first_text == "":
        if last_text == "":
            return None
        suffix = int(last_text)
        if suffix == 0 or size == 0:
            raise Unsatisfiable()
        return (max(0, size - suffix), size - 1)
    first = int(first_text)
    if last_text and int(last_text) < first:
        return None
    if first >= size:
        raise Unsatisfiable()
    last = int(last_text) if last_text else size - 1
    return (first, min(last, size - 1))
