"""What a client may hold and how long it may take: no device on the network shuts others out."""

import concurrent.futures
import http.client
import json
import os
import resource
import select
import socket
import subprocess
import sys
import threading
import time
import unittest

from server_fixture import SERVER_SCRIPT, RunningServer
from test_peer import namespace_unavailable

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(os.path.abspath(SERVER_SCRIPT)))
from preview_server.connections import ConnectionTable  # noqa: E402
from preview_server.limits import NEIGHBOURHOOD, PEER, TOTAL, Shares, neighbourhood  # noqa: E402

# The server's own bounds, with room for a loaded machine.
HEAD_SECONDS = 10.0
BODY_SECONDS = 20.0
FIRST_REQUEST_SECONDS = 5.0
QUIET_CONNECTIONS = 32
STREAM_WRITE_SECONDS = 10.0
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
        # The mirror and the phone, and those of the hostile device's 8 that have not been dropped
        # yet for not reading; the mirror and the phone get the script.
        self.assertGreaterEqual(result["eval_clients"], 2)
        self.assertLessEqual(result["eval_clients"], 10)
        self.assertEqual(result["eval_followed"], [True, True])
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


class IdleClientsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = RunningServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_silent_connections_past_the_quiet_few_are_closed_within_seconds_and_a_kept_alive_one_is_not(self):
        kept = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=60)
        silent = []
        try:
            kept.request("GET", "/_server/reloader.js")
            self.assertEqual(kept.getresponse().read()[:2], b"//")
            started = time.monotonic()
            silent = [socket.create_connection(("127.0.0.1", self.server.port), timeout=60) for _ in range(QUIET_CONNECTIONS + 8)]
            # With the kept-alive one, 9 more than the quiet few: that many of the silent ones are
            # closed once they have sent nothing for the first request's time.
            closed = []
            while len(closed) < 9:
                self.assertLess(time.monotonic() - started, FIRST_REQUEST_SECONDS + SLACK_SECONDS,
                                "%d of 9 silent connections closed within %d s" % (len(closed), FIRST_REQUEST_SECONDS + SLACK_SECONDS))
                readable, _, _ = select.select([c for c in silent if c not in closed], [], [], 1.0)
                for connection in readable:
                    self.assertEqual(connection.recv(1), b"")
                    closed.append(connection)
            self.assertGreater(time.monotonic() - started, FIRST_REQUEST_SECONDS - 1)
            # The quiet few wait on, as a slow client's connection may, and the kept-alive one
            # still takes the next request.
            readable, _, _ = select.select([c for c in silent if c not in closed], [], [], 0)
            self.assertEqual(readable, [])
            kept.request("GET", "/_server/reloader.js")
            self.assertEqual(kept.getresponse().status, 200)
        finally:
            kept.close()
            for connection in silent:
                connection.close()

    def test_an_event_stream_that_is_never_read_is_dropped_and_a_read_one_stays(self):
        read = self.server.open_event_stream()
        unread = socket.create_connection(("127.0.0.1", self.server.port), timeout=60)
        try:
            unread.sendall(b"GET /_server/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            events = []
            reader = threading.Thread(target=lambda: events.append(read.next_event()), daemon=True)
            reader.start()
            started = time.monotonic()
            while self.server.api("eval", {"script": "0"}).json()["result"]["clients"] != 1:
                self.assertLess(time.monotonic() - started, STREAM_WRITE_SECONDS + SLACK_SECONDS,
                                "the unread stream was not dropped within %d s" % (STREAM_WRITE_SECONDS + SLACK_SECONDS))
                time.sleep(0.05)
            reader.join(60)
            self.assertEqual(events[:1], [("eval", '{"script": "0"}')])
            self.assertTrue(self.server.wait_for_line(lambda line: "event stream dropped" in line))
        finally:
            read.close()
            unread.close()


class OutOfFileDescriptorsTest(unittest.TestCase):
    def test_a_server_out_of_file_descriptors_waits_and_serves_again_once_connections_close(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(48, hard), hard))
        try:
            server = RunningServer()
        finally:
            resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
        held = []
        try:
            # The system completes more connections than the server has descriptors for.
            held = [socket.create_connection(("127.0.0.1", server.port), timeout=60) for _ in range(80)]
            descriptors = "/proc/%d/fd" % server.process.pid
            deadline = time.monotonic() + 60
            while len(os.listdir(descriptors)) < 46:
                self.assertLess(time.monotonic(), deadline, "the server never ran out of descriptors within 60 s")
                time.sleep(0.05)
            for connection in held:
                connection.close()
            self.assertEqual(server.get("/_server/reloader.js").status, 200)
            self.assertTrue(server.alive())
        finally:
            for connection in held:
                connection.close()
            server.stop()


class SharesTest(unittest.TestCase):
    def test_addresses_share_their_neighbourhoods_bound_above_a_floor_each(self):
        class TwoNeighbours(Shares):
            NEIGHBOURS = 2  # the third address to hold something in a neighbourhood has no floor

        pool = TwoNeighbours(per_peer=3, floor=1, group_excess=2, total=7)
        steps = [
            # (peer, take or give back, refusal; None when taken)
            ("192.0.2.1", "take", None),  # its floor
            ("192.0.2.1", "take", None),  # above it: the neighbourhood's first
            ("192.0.2.1", "take", None),  # and second
            ("192.0.2.1", "take", PEER),
            ("192.0.2.2", "take", None),  # a floor of its own, though the neighbourhood is full
            ("192.0.2.2", "take", NEIGHBOURHOOD),
            ("192.0.2.3", "take", NEIGHBOURHOOD),  # a third address: no floor
            ("192.0.2.17", "take", None),  # another neighbourhood (192.0.2.16/28)
            ("192.0.2.17", "take", None),
            ("192.0.2.1", "give", None),  # the slot above the floor goes back first
            ("192.0.2.2", "take", None),
            ("192.0.2.18", "take", None),  # the last one of all
            ("192.0.2.19", "take", TOTAL),
            ("192.0.2.2", "give", None),
            ("192.0.2.2", "give", None),  # it holds nothing: its floor is free again
            ("192.0.2.1", "give", None),
            ("192.0.2.3", "take", None),  # only two hold something now: it has a floor
            ("192.0.2.3", "take", None),  # and room above it
            ("192.0.2.9", "give", None),  # an address holding nothing gives nothing back
            ("192.0.2.4", "take", None),  # a third again: no floor, but the last room above them
            ("192.0.2.18", "give", None),
            ("192.0.2.5", "take", NEIGHBOURHOOD),
        ]
        for index, (peer, action, refusal) in enumerate(steps):
            with self.subTest(step=index, peer=peer, action=action):
                if action == "take":
                    self.assertEqual(pool.refusal(peer), refusal)
                    self.assertEqual(pool.take(peer), refusal is None)
                else:
                    pool.give_back(peer)
        self.assertEqual([pool.held(peer) for peer in ("192.0.2.1", "192.0.2.2", "192.0.2.3", "192.0.2.4", "192.0.2.17", "192.0.2.18")],
                         [1, 0, 2, 1, 2, 0])
        self.assertEqual(pool.held_in_all(), 6)

    def test_neighbourhoods(self):
        cases = [
            ("192.168.1.16", "192.168.1.31", True),
            ("192.168.1.15", "192.168.1.16", False),
            ("::ffff:192.168.1.20", "192.168.1.21", True),
            ("2001:db8::1", "2001:db8::ffff:1", True),
            ("2001:db8::1", "2001:db8:0:1::1", False),
        ]
        for first, second, same in cases:
            with self.subTest(first=first, second=second):
                self.assertEqual(neighbourhood(first) == neighbourhood(second), same)


class ConnectionTableTest(unittest.TestCase):
    def setUp(self):
        self.pairs = []

    def tearDown(self):
        for ours, theirs in self.pairs:
            ours.close()
            theirs.close()

    def connection(self):
        """Our end of a connected pair; the other end is the peer's."""
        pair = socket.socketpair()
        self.pairs.append(pair)
        return pair[0]

    def peer_end(self, connection):
        return next(theirs for ours, theirs in self.pairs if ours is connection)

    def test_loopback_connections_that_wait_make_room_and_the_applications_requests_keep_theirs(self):
        table = ConnectionTable(Shares(2, 1, 1, 4), loopback_total=4, loopback_other_requests=1, loopback_quiet=3)
        app, other, begun, silent = (self.connection() for _ in range(4))
        for connection in (app, other, begun):
            self.assertTrue(table.admit(connection, "127.0.0.1"))
        # Up to the quiet few, a connection that sends nothing may wait; past them it makes way.
        self.assertFalse(table.crowded(begun))
        self.assertTrue(table.admit(silent, "127.0.0.1"))
        self.assertTrue(table.crowded(begun))

        def request(connection, own):
            table.hand_over(connection)
            table.request_started(connection)
            return table.request_read(connection, own)

        self.assertTrue(request(app, own=True))
        self.assertTrue(request(other, own=False))
        self.peer_end(begun).sendall(b"G")

        # The pool is full: the newcomer takes the place of a connection that has sent nothing,
        # though one whose request has begun to come is older.
        newcomer = self.connection()
        self.assertTrue(table.admit(newcomer, "127.0.0.1"))
        self.assertEqual(table.take_cut(), [silent])
        # Another local request while one is already answered: refused; the application's: served.
        self.assertFalse(request(newcomer, own=False))
        self.assertTrue(table.request_read(newcomer, own=True))
        self.assertEqual(table.counts()["other_busy"], 1)
        # Then the begun one makes room; then nothing is left to cut.
        last = self.connection()
        self.assertTrue(table.admit(last, "127.0.0.1"))
        self.assertEqual(table.take_cut(), [begun])
        self.assertTrue(request(last, own=True))
        self.assertFalse(table.admit(self.connection(), "127.0.0.1"))

        # Once answered, the other process's connection is cut before the application's, though
        # the application's has waited longer; a thread's connection is shut down, not closed here.
        table.request_answered(app)
        table.request_answered(other)
        late = self.connection()
        self.assertTrue(table.admit(late, "127.0.0.1"))
        self.assertEqual(table.take_cut(), [])
        self.assertEqual(self.peer_end(other).recv(1), b"")
        self.assertTrue(table.admit(self.connection(), "127.0.0.1"))
        self.assertEqual(table.take_cut(), [late])
        self.assertTrue(table.is_own(app))
        counts = table.counts()
        self.assertEqual((counts["loopback"], counts["other_busy"], counts["cut"]), (4, 0, 4))

    def test_on_the_network_room_moves_only_from_an_address_that_holds_more(self):
        table = ConnectionTable(Shares(per_peer=3, floor=1, group_excess=2, total=5), loopback_total=1, loopback_other_requests=1)
        steps = [
            # (peer, admitted, how many were cut to make room)
            ("192.0.2.1", True, 0),
            ("192.0.2.1", True, 0),
            ("192.0.2.1", True, 0),
            ("192.0.2.1", False, 0),  # at its own bound: refused, though its others only wait
            ("192.0.2.2", True, 0),  # its floor
            ("192.0.2.2", True, 1),  # the neighbourhood is full: one of 192.0.2.1's three goes
            ("192.0.2.2", False, 0),  # both hold two now: nothing to gain
            ("192.0.2.17", True, 0),  # the last of all, on its floor
            ("192.0.2.18", True, 1),  # all are taken: the oldest of the heaviest goes
            ("192.0.2.19", True, 1),
            ("192.0.2.20", False, 0),  # none holds two more than it would
            ("127.0.0.1", True, 0),  # loopback has a pool of its own
        ]
        for index, (peer, admitted, cut) in enumerate(steps):
            with self.subTest(step=index, peer=peer):
                before = table.counts()["cut"]
                self.assertEqual(table.admit(self.connection(), peer), admitted)
                self.assertEqual(table.counts()["cut"] - before, cut)
        self.assertEqual([table.network.held(peer) for peer in ("192.0.2.1", "192.0.2.2", "192.0.2.17", "192.0.2.18", "192.0.2.19")],
                         [1, 1, 1, 1, 1])
        # On the network a silent connection makes way once its address holds more than its floor.
        quiet, crowding = self.connection(), self.connection()
        table = ConnectionTable(Shares(per_peer=3, floor=1, group_excess=2, total=5), loopback_total=1, loopback_other_requests=1)
        self.assertTrue(table.admit(quiet, "192.0.2.1"))
        self.assertFalse(table.crowded(quiet))
        self.assertTrue(table.admit(crowding, "192.0.2.1"))
        self.assertTrue(table.crowded(quiet))


if __name__ == "__main__":
    unittest.main(verbosity=2)
