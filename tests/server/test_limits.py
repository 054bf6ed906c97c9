"""What a client may hold and how long it may take: no device on the network shuts others out."""

import concurrent.futures
import json
import os
import socket
import subprocess
import sys
import time
import unittest

from server_fixture import SERVER_SCRIPT, RunningServer
from test_peer import namespace_unavailable

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(os.path.abspath(SERVER_SCRIPT)))
from preview_server.limits import SlotPool  # noqa: E402

# The server's own bounds, with room for a loaded machine.
HEAD_SECONDS = 10.0
BODY_SECONDS = 20.0
SLACK_SECONDS = 15.0


class NetworkPeerTest(unittest.TestCase):
    def test_a_hostile_device_leaves_the_preview_mirrors_and_other_devices_working(self):
        reason = namespace_unavailable()
        if reason:
            self.skipTest(reason)
        probe = subprocess.run(["unshare", "-n", "--", sys.executable, os.path.join(HERE, "limits_probe.py")],
                               cwd=HERE, capture_output=True, text=True, timeout=280)
        self.assertEqual(probe.returncode, 0, probe.stderr)
        result = json.loads(probe.stdout.strip().splitlines()[-1])
        streams = result["hostile_streams"]
        self.assertEqual(streams.count("200"), 8, streams)
        self.assertEqual(streams.count("503"), 56, streams)
        self.assertEqual(result["half_open_sent"], 1100)
        for name in ("preview", "mirror_page", "preview_after"):
            status, seconds = result[name]
            self.assertEqual(status, 200, name)
            self.assertLess(seconds, 1.0, name)
        for name in ("mirror_stream", "phone_stream"):
            status, seconds = result[name]
            self.assertEqual(status, "200", name)
            self.assertLess(seconds, 1.0, name)
        # The hostile device's 8, the mirror and the phone.
        self.assertEqual(result["eval_clients"], 10)
        # Each huge head is cut short (431), or the device has no connection left (503).
        self.assertLessEqual(set(result["huge_head_answers"]), {"431", "503"}, result["huge_head_answers"])
        self.assertIn("431", result["huge_head_answers"])
        self.assertLess(result["peak_memory_kib"][1], 100 * 1024, result["peak_memory_kib"])
        self.assertTrue(result["alive"])


class RequestBoundsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = RunningServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def status_of(self, raw):
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=30) as connection:
            try:
                connection.sendall(raw)
            except OSError:
                pass  # refused before it was all sent: the answer is still there to read
            return connection.makefile("rb").readline()

    def test_oversized_heads_are_refused(self):
        cases = [
            ("one long header", b"GET / HTTP/1.1\r\nHost: x\r\nX-Filler: " + b"a" * 40000 + b"\r\n\r\n", b" 431 "),
            ("many headers", b"GET / HTTP/1.1\r\nHost: x\r\n" + b"X-Filler: aaaaaaaaaa\r\n" * 2000 + b"\r\n", b" 431 "),
            ("a long request line", b"GET /" + b"a" * 40000 + b" HTTP/1.1\r\nHost: x\r\n\r\n", b" 414 "),
        ]
        for what, raw, status in cases:
            with self.subTest(what):
                self.assertIn(status, self.status_of(raw))
        self.assertEqual(self.server.get("/_server/reloader.js", headers={"X-Filler": "a" * 16000}).status, 200)

    def test_slow_heads_and_bodies_are_cut_off(self):
        def trickle(first, then):
            """Seconds until the server ends a connection that sends `first`, then a byte of
            `then` each second."""
            with socket.create_connection(("127.0.0.1", self.server.port), timeout=60) as connection:
                started = time.monotonic()
                connection.sendall(first)
                for byte in then:
                    try:
                        connection.sendall(bytes([byte]))
                    except OSError:
                        break
                    connection.settimeout(1.0)
                    try:
                        if connection.recv(4096) == b"":
                            break
                    except socket.timeout:
                        continue
                    except OSError:
                        break
                    # An answer came: read on to the end of the connection.
                    connection.settimeout(60)
                    while connection.recv(4096):
                        pass
                    break
                return time.monotonic() - started

        head = (b"GET /_server/reloader.js HTTP/1.1\r\n", b"X-Slow: " + b"a" * 120)
        body = (b"POST /_server/api/eval HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                b"Content-Length: 200\r\n\r\n", b"a" * 200)
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            head_seconds, body_seconds = pool.map(lambda case: trickle(*case), (head, body))
        self.assertGreater(head_seconds, HEAD_SECONDS - 1)
        self.assertLess(head_seconds, HEAD_SECONDS + SLACK_SECONDS)
        self.assertGreater(body_seconds, BODY_SECONDS - 1)
        self.assertLess(body_seconds, BODY_SECONDS + SLACK_SECONDS)
        self.assertEqual(self.server.get("/_server/reloader.js").status, 200)


class SlotPoolTest(unittest.TestCase):
    def test_peers_on_the_network_share_a_bound_that_loopback_peers_never_meet(self):
        pool = SlotPool(per_network_peer=2, network_total=3, loopback_total=2)
        steps = [
            # (peer, take or give back, answer of take)
            ("192.0.2.1", "take", True),
            ("192.0.2.1", "take", True),
            ("192.0.2.1", "take", False),  # the peer's own bound
            ("192.0.2.2", "take", True),
            ("192.0.2.3", "take", False),  # the network's bound
            ("127.0.0.1", "take", True),  # loopback has slots of its own
            ("127.0.0.2", "take", True),
            ("127.0.0.1", "take", False),
            ("192.0.2.1", "give", None),
            ("192.0.2.3", "take", True),
            ("127.0.0.2", "give", None),
            ("127.0.0.1", "take", True),
            ("192.0.2.9", "give", None),  # a peer holding nothing gives nothing back
            ("192.0.2.4", "take", False),
        ]
        for index, (peer, action, answer) in enumerate(steps):
            with self.subTest(step=index, peer=peer, action=action):
                if action == "take":
                    self.assertEqual(pool.take(peer), answer)
                else:
                    pool.give_back(peer)
        self.assertEqual([pool.held(peer) for peer in ("192.0.2.1", "192.0.2.2", "192.0.2.3", "127.0.0.1", "127.0.0.2")],
                         [1, 1, 1, 2, 0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
