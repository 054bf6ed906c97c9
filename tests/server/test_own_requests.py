"""The application's own requests carry the launch's key, and what they may hold is kept for them:
another process on this machine that takes all its share of the server leaves them served. The key
never shows in the request log, and it counts only from this machine."""

import os
import select
import shutil
import socket
import tempfile
import time
import unittest

from server_fixture import RunningServer, server_environment

KEY = "0123456789abcdef0123456789abcdef"
OTHER_KEY = "fedcba9876543210fedcba9876543210"
# The server's bound on requests of other local processes answered at once.
OTHER_REQUESTS = 64
PAGE = b"<!DOCTYPE html>\n<html><head></head><body></body></html>\n"


def trickled_body(port):
    """An API call from this machine whose body never comes: its connection is being answered
    (the body is read) for the server's body time."""
    connection = socket.create_connection(("127.0.0.1", port), timeout=60)
    connection.sendall(b"POST /_server/api/eval HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                       b"Content-Length: 100\r\n\r\n{")
    return connection


class OwnRequestsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        environment = server_environment()
        environment["PREVIEW_KEY"] = KEY
        cls.server = RunningServer(environment=environment)
        cls.tmp = tempfile.mkdtemp(prefix="preview-own-")
        cls.folder = os.path.join(cls.tmp, "Own.vorlen")
        os.makedirs(cls.folder)
        for name in (".temp.html", "index.html"):
            with open(os.path.join(cls.folder, name), "wb") as file:
                file.write(PAGE)
        cls.url = cls.server.mount(cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.tmp)

    def page_with_key(self, key):
        return self.server.get(self.url + ".temp.html?reloader=0&preview-key=" + key)

    def test_the_pages_address_gives_the_keys_cookie_and_the_log_never_shows_the_key(self):
        page = self.page_with_key(KEY)
        self.assertEqual(page.status, 200)
        self.assertEqual(page.header("Set-Cookie"), "preview-key=%s; Path=/; HttpOnly; SameSite=Strict" % KEY)
        for key in (OTHER_KEY, ""):
            with self.subTest(key=key):
                other = self.page_with_key(key)
                self.assertEqual(other.status, 200)
                self.assertIsNone(other.header("Set-Cookie"))
        cookie = self.server.get(self.url, headers={"Cookie": "preview-key=" + KEY})
        self.assertIsNone(cookie.header("Set-Cookie"), "only an address with the key sets the cookie")
        self.server.get("/last-request")
        self.assertTrue(self.server.wait_for_line(lambda line: "/last-request" in line))
        log = "\n".join(self.server.lines)
        self.assertNotIn(KEY, log)
        self.assertIn(" GET %s.temp.html?reloader=0 HTTP/1.1 200" % self.url, log)

    def test_requests_with_the_key_are_served_while_another_local_process_takes_all_it_may(self):
        # More calls than the server answers for other local processes at once: those past the
        # bound are refused at once, and then the server is answering exactly as many as it may.
        extra = 8
        held = [trickled_body(self.server.port) for _ in range(OTHER_REQUESTS + extra)]
        try:
            refused = set()
            deadline = time.monotonic() + 60
            while len(refused) < extra:
                self.assertLess(time.monotonic(), deadline, "%d of the %d calls past the bound were refused within 60 s" % (len(refused), extra))
                readable, _, _ = select.select([c for c in held if c not in refused], [], [], 1.0)
                for connection in readable:
                    self.assertIn(b" 503 ", connection.recv(4096))
                    refused.add(connection)
            cases = [
                # (what, request, status)
                ("no key", lambda: self.server.get(self.url), 503),
                ("another key in the cookie", lambda: self.server.get(self.url, headers={"Cookie": "preview-key=" + OTHER_KEY}), 503),
                ("the key in the address", lambda: self.page_with_key(KEY), 200),
                ("the key's cookie among others", lambda: self.server.get(self.url, headers={"Cookie": "a=1; preview-key=%s; b=2" % KEY}), 200),
                ("an API call with the cookie", lambda: self.server.api("eval", {"script": "0"}, headers={"Cookie": "preview-key=" + KEY}), 200),
            ]
            for what, request, status in cases:
                with self.subTest(what):
                    self.assertEqual(request().status, status)
        finally:
            for connection in held:
                connection.close()
        # Closed, they make room again.
        deadline = time.monotonic() + 60
        while self.server.get(self.url).status != 200:
            self.assertLess(time.monotonic(), deadline, "no room for other requests within 60 s of closing theirs")


if __name__ == "__main__":
    unittest.main(verbosity=2)
