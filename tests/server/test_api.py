"""The application's API: who may call it, what it takes, and what "eval" reaches."""

import json
import os
import shutil
import socket
import tempfile
import time
import unittest

from server_fixture import RunningServer

MiB = 1 << 20


class ApiTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="preview-api-")
        cls.project = os.path.join(cls.tmp, "Project.vorlen")
        os.makedirs(cls.project)
        cls.plain_file = os.path.join(cls.tmp, "file.txt")
        with open(cls.plain_file, "w") as file:
            file.write("not a folder")
        cls.server = RunningServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.tmp)

    def assertServerLives(self):
        self.assertTrue(self.server.alive())
        self.assertEqual(self.server.api("mount", {"path": self.project}).status, 200)

    def test_refused_calls_get_an_error_and_the_server_lives_on(self):
        json_type = {"Content-Type": "application/json"}
        cases = [
            # (what, endpoint, body, extra headers, status)
            ("body not JSON", "mount", b"{", {}, 400),
            ("body an array", "mount", b"[]", {}, 400),
            ("body a string", "eval", b'"location.reload()"', {}, 400),
            ("body not UTF-8", "mount", b'{"path": "\xff"}', {}, 400),
            ("arrays nested deeply", "mount", b'{"path": ' + b"[" * 200000 + b"]" * 200000 + b"}", {}, 400),
            ("objects nested deeply", "eval", b'{"a":' * 100000 + b"1" + b"}" * 100000, {}, 400),
            ("empty body", "mount", b"", {}, 400),
            ("no path", "mount", {}, {}, 400),
            ("path a number", "mount", {"path": 5}, {}, 400),
            ("relative path", "mount", {"path": "Project.vorlen"}, {}, 400),
            ("path with NUL", "mount", {"path": self.project + "\0"}, {}, 400),
            ("path a lone surrogate", "mount", b'{"path": "/tmp/\\ud800"}', {}, 400),
            ("the root folder", "mount", {"path": "/"}, {}, 400),
            ("missing folder", "mount", {"path": os.path.join(self.tmp, "missing")}, {}, 404),
            ("path of a file", "mount", {"path": self.plain_file}, {}, 404),
            ("script not text", "eval", {"script": ["location.reload()"]}, {}, 400),
            ("token too short", "mount", {"path": self.project, "token": "0123"}, {}, 400),
            ("token not hexadecimal", "mount", {"path": self.project, "token": "0123456789abcdeg"}, {}, 400),
            ("token in capitals", "mount", {"path": self.project, "token": "0123456789ABCDEF"}, {}, 400),
            ("token a number", "mount", {"path": self.project, "token": 12}, {}, 400),
            ("text/plain", "mount", {"path": self.project}, {"Content-Type": "text/plain"}, 400),
            ("form", "eval", {"script": "1"}, {"Content-Type": "application/x-www-form-urlencoded"}, 400),
            ("no content type", "mount", {"path": self.project}, {"Content-Type": None}, 400),
            ("latin-1 charset", "mount", {"path": self.project}, {"Content-Type": "application/json; charset=latin-1"}, 400),
            ("foreign host", "mount", {"path": self.project}, {"Host": "evil.example"}, 403),
            ("foreign host with port", "eval", {"script": "1"}, {"Host": "evil.example:%d" % self.server.port}, 403),
            ("network address host", "mount", {"path": self.project}, {"Host": "192.0.2.1:%d" % self.server.port}, 403),
            ("loopback-looking name", "mount", {"path": self.project}, {"Host": "127.0.0.1.evil.example"}, 403),
            ("no host", "mount", {"path": self.project}, {"Host": None}, 403),
            ("two hosts", "mount", {"path": self.project}, {"Host": ["127.0.0.1", "evil.example"]}, 403),
            ("a web page's call", "mount", {"path": self.project}, {"Origin": self.server.base_url}, 403),
            ("unknown endpoint", "unmount", {"path": self.project}, {}, 404),
            ("chunked body", "eval", b"1\r\n{\r\n0\r\n\r\n", {"Transfer-Encoding": "chunked"}, 411),
            ("body over 1 MiB", "eval", json.dumps({"script": "x" * MiB}).encode(), {}, 413),
        ]
        for what, endpoint, body, headers, status in cases:
            with self.subTest(what):
                all_headers = dict(json_type)
                all_headers.update(headers)
                response = self.server.api(endpoint, body, headers=all_headers)
                self.assertEqual(response.status, status, response.body)
                self.assertEqual(response.header("Content-Type"), "application/json")
                self.assertIsInstance(response.json()["error"], str)
                self.assertServerLives()

    def test_an_announced_oversized_body_is_refused_before_it_is_sent(self):
        connection = socket.create_connection(("127.0.0.1", self.server.port), timeout=10)
        with connection:
            connection.sendall(b"POST /_server/api/eval HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               b"Content-Type: application/json\r\nContent-Length: 1073741824\r\n\r\n{")
            answer = connection.makefile("rb").readline()
        self.assertTrue(answer.startswith(b"HTTP/1.1 413 "), answer)
        self.assertServerLives()

    def test_other_methods_and_malformed_requests_are_refused(self):
        self.assertEqual(self.server.get("/_server/api/mount").status, 405)
        self.assertEqual(self.server.request("PUT", "/_server/api/mount", body=b"{}").status, 501)
        self.assertEqual(self.server.request("POST", "/index.html", body=b"{}").status, 405)
        for raw in (b"GARBAGE\r\n\r\n", b"GET /x\r\n\r\n", b"GET /x HTTP/9.9\r\n\r\n", b"\x00\x01\x02 / HTTP/1.1\r\n\r\n",
                    b"GET /" + b"a" * 70000 + b" HTTP/1.1\r\n\r\n"):
            with self.subTest(raw=raw), socket.create_connection(("127.0.0.1", self.server.port), timeout=10) as connection:
                connection.sendall(raw)
                answer = connection.makefile("rb").readline()
                self.assertRegex(answer, rb"^HTTP/1\.[01] [45]\d\d ")
        self.assertServerLives()

    @unittest.skipUnless(os.geteuid() == 0, "needs root to call as another user")
    def test_another_user_of_this_machine_is_refused(self):
        for endpoint in ("mount", "eval"):
            with self.subTest(endpoint=endpoint):
                self.assertEqual(self.call_as_nobody(endpoint, {"path": self.project, "script": "1"}), b"403")
        self.assertServerLives()

    def call_as_nobody(self, endpoint, payload):
        """The status the application's request gets when sent by a process of the user "nobody"."""
        body = json.dumps(payload).encode()
        request = (b"POST /_server/api/%s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                   b"Content-Length: %d\r\n\r\n%s" % (endpoint.encode(), len(body), body))
        read_end, write_end = os.pipe()
        child = os.fork()
        if child == 0:
            status = b"error"
            try:
                os.close(read_end)
                os.setgroups([])
                os.setgid(65534)
                os.setuid(65534)
                with socket.create_connection(("127.0.0.1", self.server.port), timeout=10) as connection:
                    connection.sendall(request)
                    status = connection.makefile("rb").readline().split(b" ")[1]
            finally:
                os.write(write_end, status)
                os._exit(0)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as answer:
            status = answer.read()
        os.waitpid(child, 0)
        return status

    def test_loopback_hosts_and_json_variants_are_accepted(self):
        port = self.server.port
        for host in ("127.0.0.1:%d" % port, "127.0.0.1", "localhost:%d" % port, "LOCALHOST", "[::1]:%d" % port, "127.1.2.3"):
            with self.subTest(host=host):
                self.assertEqual(self.server.api("mount", {"path": self.project}, headers={"Host": host}).status, 200)
        for content_type in ("application/json; charset=utf-8", "Application/JSON"):
            with self.subTest(content_type=content_type):
                response = self.server.api("mount", {"path": self.project}, headers={"Content-Type": content_type})
                self.assertEqual(response.status, 200)

    def test_a_folder_gets_the_token_asked_for_when_it_is_free(self):
        def served(folder, token=None):
            payload = {"path": folder} if token is None else {"path": folder, "token": token}
            response = self.server.api("mount", payload)
            self.assertEqual(response.status, 200, response.body)
            return response.json()["result"]["url"]

        first, second, third = (os.path.join(self.tmp, name) for name in ("First", "Second", "Third"))
        for folder in (first, second, third):
            os.makedirs(folder, exist_ok=True)
        self.assertEqual(served(first, "00112233445566aa"), "/00112233445566aa/First/")
        # A folder keeps its token; another folder does not get one that is taken.
        self.assertEqual(served(first, "ffeeddccbbaa9988"), "/00112233445566aa/First/")
        taken = served(second, "00112233445566aa")
        self.assertRegex(taken, r"^/[0-9a-f]{16}/Second/$")
        self.assertNotEqual(taken, "/00112233445566aa/Second/")
        self.assertRegex(served(third), r"^/[0-9a-f]{16}/Third/$")

    def test_a_body_of_exactly_1_MiB_is_taken(self):
        frame = json.dumps({"script": ""}).encode()
        body = json.dumps({"script": "x" * (MiB - len(frame))}).encode()
        self.assertEqual(len(body), MiB)
        response = self.server.api("eval", body)
        self.assertEqual(response.status, 200)
        self.assertIn("clients", response.json()["result"])

    def test_eval_reaches_every_event_stream_and_counts_them(self):
        # Streams left open by other tests are dropped by now or counted in `before`.
        before = self.server.api("eval", {"script": "0"}).json()["result"]["clients"]
        first, second = self.server.open_event_stream(), self.server.open_event_stream()
        try:
            self.assertEqual(first.status_line, "HTTP/1.1 200 OK")
            self.assertIn("Content-Type: text/event-stream", first.headers)
            self.assertIn("Cache-Control: no-cache", first.headers)
            script = "location.reload()\n// ✓ second line\r\nwindow.x = '</script>'"
            reply = self.server.api("eval", {"script": script}).json()
            self.assertEqual(reply, {"result": {"clients": before + 2}})
            for stream in (first, second):
                event = stream.next_event()
                while event is not None and json.loads(event[1])["script"] == "0":
                    event = stream.next_event()  # the count probe above, if it got there first
                self.assertEqual(event[0], "eval")
                self.assertEqual(json.loads(event[1]), {"script": script})
        finally:
            first.close()
        try:
            # A closed stream is noticed when writing to it fails; that takes a write or two.
            deadline = time.monotonic() + 10
            clients = None
            while time.monotonic() < deadline and clients != before + 1:
                clients = self.server.api("eval", {"script": "1"}).json()["result"]["clients"]
            self.assertEqual(clients, before + 1)
        finally:
            second.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
