"""The table of served project folders.

Each folder gets a random 16-hex-digit token when it is first mounted and keeps it for the life of
the server, so a page reloaded after a save finds the same address. The token is what keeps other
folders' addresses unguessable for devices on the network.
"""

import os
import secrets
import threading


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

    def mount(self, folder):
        """Answers the mount of an absolute, normalised folder path, making it on first use."""
        with self._lock:
            existing = self._by_root.get(folder)
            if existing is not None:
                return existing
            token = secrets.token_hex(8)
            while token in self._by_token:
                token = secrets.token_hex(8)
            mount = Mount(token, folder)
            self._by_root[folder] = mount
            self._by_token[token] = mount
            return mount

    def find(self, token):
        with self._lock:
            return self._by_token.get(token)
