"""Start-up, the request log, and the ways the server ends."""

import os
import signal
import socket
import subprocess
import time
import unittest

from server_fixture import READY_LINE, RunningServer, server_environment


class StartAndLogTest(unittest.TestCase):
    def setUp(self):
        self.server = RunningServer()

    def tearDown(self):
        self.server.stop()

    def test_ready_line_comes_first_and_the_server_listens_on_every_interface(self):
        self.assertRegex(self.server.ready_line, READY_LINE)
        self.assertEqual(self.server.get("/_server/reloader.js").status, 200)
        # Bound to 0.0.0.0, not to 127.0.0.1 alone: another local address reaches it too.
        self.assertEqual(self.server.get("/_server/reloader.js", host="127.0.0.2").status, 200)

    def test_every_request_gives_one_plain_log_line(self):
        requests = [
            lambda: self.server.get("/_server/reloader.js"),
            lambda: self.server.get("/missing/file.js"),
            lambda: self.server.get('/{"signal":"ready","url":"http://evil"}/%0a{"signal":"ready"}'),
            lambda: self.server.api("mount", {"path": "relative"}),
            lambda: self.server.request("BREW", "/"),
        ]
        for send in requests:
            send()
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=10) as raw:
            raw.sendall(b'{"signal": "ready", "url": "x"} / HTTP/1.1\r\n\r\n')
            raw.makefile("rb").readline()
        self.server.get("/last-request")
        last = self.server.wait_for_line(lambda line: "/last-request" in line)
        self.assertIsNotNone(last, self.server.lines)
        logged = self.server.lines[1:]
        self.assertEqual(len(logged), len(requests) + 2, logged)
        for line in logged:
            self.assertTrue(line.startswith("127.0.0.1 "), line)
            self.assertTrue(line.isprintable() and line.isascii(), line)
        self.assertIn(" 404", logged[1])
        self.assertIn(" 400", logged[3])


def wakeups(pid):
    """How often the threads of a process have gone to sleep and woken again (their voluntary
    context switches), by thread id."""
    counts = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as status:
                for line in status:
                    if line.startswith("voluntary_ctxt_switches:"):
                        counts[task] = int(line.split()[1])
        except OSError:
            pass  # a thread that ended meanwhile
    return counts


class EndingTest(unittest.TestCase):
    def test_sigterm_ends_the_server_within_a_second_with_streams_open(self):
        server = RunningServer()
        stream = server.open_event_stream()
        idle = socket.create_connection(("127.0.0.1", server.port), timeout=10)
        try:
            server.process.send_signal(signal.SIGTERM)
            started = time.monotonic()
            server.process.wait(timeout=60)
            self.assertLess(time.monotonic() - started, 1.0)
            self.assertEqual(server.process.returncode, 0)
        finally:
            stream.close()
            idle.close()
            server.stop()

    def test_the_server_ends_once_the_application_is_gone(self):
        for reaped in (True, False):
            with self.subTest(reaped=reaped):
                application = subprocess.Popen(["sleep", "600"])
                server = RunningServer(parent_pid=application.pid)
                try:
                    self.assertTrue(server.alive())
                    application.kill()
                    if reaped:
                        application.wait()
                    # A process that has ended but is not reaped yet counts as gone too.
                    server.process.wait(timeout=60)
                    self.assertEqual(server.process.returncode, 0)
                finally:
                    application.kill()
                    application.wait()
                    server.stop()

    def test_a_server_no_one_sends_to_sleeps_while_the_application_runs(self):
        # Its threads sleep until the application ends, a signal or a connection comes, or a
        # request's deadline is due. They used to look at the application ten times a second, for
        # a shutdown request twice a second and for late requests four times a second, which
        # kept an idle machine's processor waking.
        application = subprocess.Popen(["sleep", "600"])
        server = RunningServer(parent_pid=application.pid)
        try:
            self.assertEqual(server.get("/_server/reloader.js").status, 200)
            # The request's own thread ends once its connection is closed: then only the main,
            # accepting and deadline threads are left.
            deadline = time.monotonic() + 60
            while len(os.listdir("/proc/%d/task" % server.process.pid)) > 3:
                self.assertLess(time.monotonic(), deadline, "the request's thread had not ended after 60 s")
                time.sleep(0.01)
            before = wakeups(server.process.pid)
            # A quiet second: the old threads woke sixteen times in it.
            time.sleep(1.0)
            after = wakeups(server.process.pid)
            woken = {task: after[task] - before[task] for task in after if task in before and after[task] > before[task]}
            self.assertLessEqual(sum(woken.values()), 1, woken)
            self.assertTrue(server.alive())
            # And it still ends with the application, and on a signal.
            application.kill()
            server.process.wait(timeout=60)
            self.assertEqual(server.process.returncode, 0)
        finally:
            application.kill()
            application.wait()
            server.stop()

    def test_a_parent_process_that_is_not_an_id_is_ignored(self):
        environment = server_environment()
        environment["PARENT_PROCESS"] = "not-a-pid"
        server = RunningServer(environment=environment)
        try:
            self.assertEqual(server.get("/_server/reloader.js").status, 200)
            self.assertTrue(server.alive())
        finally:
            server.stop()


class PortTest(unittest.TestCase):
    def test_a_server_taking_the_place_of_a_dead_one_listens_on_its_port_where_free(self):
        dead = RunningServer()
        port = dead.port
        dead.process.kill()
        dead.process.wait()
        dead.stop()
        environment = server_environment()
        environment["PREVIEW_PORT"] = str(port)
        second = RunningServer(environment=environment)
        try:
            self.assertEqual(second.port, port)
            self.assertEqual(second.get("/_server/reloader.js").status, 200)
            # The port is taken now: a third server listens elsewhere and says so.
            third = RunningServer(environment=environment)
            try:
                self.assertNotEqual(third.port, port)
                said = third.wait_for_line(lambda line: "not free" in line)
                self.assertEqual(said, "Port %d is not free; the server listens on port %d" % (port, third.port))
            finally:
                third.stop()
        finally:
            second.stop()
        for value in ("", "not-a-port", "0", "70000", "-1"):
            with self.subTest(value=value):
                environment["PREVIEW_PORT"] = value
                server = RunningServer(environment=environment)
                try:
                    self.assertEqual(server.get("/_server/reloader.js").status, 200)
                finally:
                    server.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
