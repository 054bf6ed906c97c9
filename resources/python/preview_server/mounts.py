"""The table of served project folders.

Each folder gets a random 16-hex-digit token when it is first mounted and keeps it for the life of
the server, so a page reloaded after a save finds the same address. The token is what keeps other
folders' addresses unguessable for devices on the network. The application may ask for the token a
folder had on an earlier server (one that died and was replaced), so that mirroring pages keep
their address; it gets it unless another folder has it already.
"""

import os
import re
import secrets
import threading

TOKEN = re.compile(r"[0-9a-f]{16}")


def is_token(text):
    return isinstance(text, str) and TOKEN.fullmatch(text) is not None


class Mount:
    def __init__(self, token, root):
        self.token = token
        # The folder as the caller named it (normalised); its real path is taken at each request,
        # so a project folder that is itself a symbolic link keeps working.
        self.root = root
        self.name = os.path.basename(root)

    @property
    def url(self):
        # The name stays unescaped: the client escapes the whole path when it builds its address.
        return "/%s/%s/" % (self.token, self.name)


class MountTable:
    def __init__(self):
        self._lock = threading.Lock()
        self._by_root = {}
        self._by_token = {}

    def mount(self, folder, wanted_token=None):
        """Answers the mount of an absolute, normalised folder path, making it on first use, with
        `wanted_token` when that is free."""
        with self._lock:
            existing = self._by_root.get(folder)
            if existing is not None:
                return existing
            token = wanted_token if is_token(wanted_token) else secrets.token_hex(8)
            while token in self._by_token:
                token = secrets.token_hex(8)
            mount = Mount(token, folder)
            self._by_root[folder] = mount
            self._by_token[token] = mount
            return mount

    def find(self, token):
        with self._lock:
            return self._by_token.get(token)
