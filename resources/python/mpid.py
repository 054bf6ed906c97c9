"""Prints this user's download id: a random id made on first use and kept in the user's data
folder ($XDG_DATA_HOME, else ~/.local/share) under "Vorlen Davuve/download-id"."""

import os
import sys
import tempfile
import uuid


def data_folder():
    base = os.environ.get("XDG_DATA_HOME", "")
    if not base or not os.path.isabs(base):
        base = os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(base, "Vorlen Davuve")


def looks_valid(text):
    return 5 <= len(text) <= 100 and text == text.strip() and all(c in "0123456789abcdef" for c in text)


def main():
    folder = data_folder()
    path = os.path.join(folder, "download-id")
    try:
        with open(path, encoding="utf-8") as stored:
            existing = stored.read().strip()
        if looks_valid(existing):
            print(existing)
            return 0
    except OSError:
        pass
    fresh = uuid.uuid4().hex
    os.makedirs(folder, exist_ok=True)
    # Written whole or not at all: a second run never reads half an id.
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".download-id.")
    with os.fdopen(handle, "w", encoding="utf-8") as out:
        out.write(fresh + "\n")
    os.replace(temporary, path)
    print(fresh)
    return 0


if __name__ == "__main__":
    sys.exit(main())
