"""The preview server killed under the running program: the user is told, a new server takes the
old one's port and serves the project under its old address, the preview loads its page again
from it and shows the next edit, and a mirror on this machine finds the server again. A server that
dies again soon after is started again after a wait, which the user is told of."""

import os
import re
import signal
import socket
import subprocess
import time
import unittest

import test_project_window as shared
from app_fixture import DEFAULT_BOUND, Sandbox, application_windows, children_of, open_untitled, press_keys, wait_for, setUpModule, tearDownModule

READY = re.compile(r'\{"signal": "ready", "url": "http://127\.0\.0\.1:(\d+)"\}')
PREVIEW_PAGE = re.compile(r" GET (/[0-9a-f]{16}/Untitled\.vorlen/)\.temp\.html\?reloader=0 ")
EDITED_IMAGE = "images/after-restart.png"


def servers_of(app):
    return [pid for pid in children_of(app.pid) if "run.py" in shared.command_of(pid)]


def get(port, path):
    """The status line of a GET on a fresh connection, or "" when none comes."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=30) as connection:
            connection.sendall(b"GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" % path.encode())
            return connection.makefile("rb").readline().decode("latin-1").strip()
    except OSError:
        return ""


def ends(connection):
    """Reads the connection to its end; answers whether it came."""
    connection.settimeout(60)
    try:
        while connection.recv(65536):
            pass
        return True
    except ConnectionResetError:
        return True
    except OSError:
        return False


class ServerRestartTests(unittest.TestCase):
    def test_a_killed_server_is_replaced_and_the_preview_shows_the_next_edit_and_a_mirror_loads(self):
        sandbox = Sandbox(server_script=shared.LOGGING_SERVER)
        server_log = os.path.join(sandbox.root, "server.log")
        app = sandbox.launch()
        stream = None
        try:
            windows = open_untitled(app)
            self.assertTrue(windows, sandbox.output(app))
            first = wait_for(lambda: servers_of(app))
            self.assertEqual(len(first), 1)
            self.assertTrue(wait_for(lambda: PREVIEW_PAGE.search(shared.read_text(server_log))),
                            shared.read_text(server_log) + sandbox.output(app))
            text = shared.read_text(server_log)
            port = int(READY.search(text).group(1))
            project_path = PREVIEW_PAGE.search(text).group(1)

            # A mirror on this machine follows the event stream, as the reloader makes it do.
            stream = socket.create_connection(("127.0.0.1", port), timeout=30)
            stream.sendall(b"GET /_server/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            self.assertIn(" 200 ", stream.makefile("rb").readline().decode("latin-1"))

            before = set(application_windows(app.pid))
            os.kill(first[0], signal.SIGKILL)
            # The alert, a window of its own over the project window.
            alert = wait_for(lambda: [window for window in application_windows(app.pid) if window not in before])
            self.assertTrue(alert, "no alert\n" + sandbox.output(app))
            self.assertIn("The preview server ended unexpectedly; a new one is started", sandbox.output(app))
            # The mirror's stream ended with the server.
            self.assertTrue(ends(stream), "the event stream outlived its server")

            second = wait_for(lambda: [pid for pid in servers_of(app) if pid not in first])
            self.assertTrue(second, "no new server\n" + sandbox.output(app))
            # It listens on the same port and serves the project under its old address, which a
            # mirror on this machine finds again.
            self.assertTrue(wait_for(lambda: len(READY.findall(shared.read_text(server_log))) == 2), shared.read_text(server_log))
            text = shared.read_text(server_log)
            self.assertEqual(READY.findall(text), [str(port), str(port)])
            restarted_at = [match.start() for match in READY.finditer(text)][1]
            self.assertTrue(wait_for(lambda: " 200 " in get(port, project_path + "index.html")), shared.read_text(server_log))

            # Once the user has taken note, the preview loads its page again from the new server.
            press_keys(alert[0], "Return")
            self.assertTrue(wait_for(lambda: alert[0] not in application_windows(app.pid)), "the alert stayed")
            self.assertTrue(wait_for(lambda: PREVIEW_PAGE.search(shared.read_text(server_log)[restarted_at:])),
                            shared.read_text(server_log) + sandbox.output(app))
            # The preview's page runs again: it asks the new server for the project's runtime.
            self.assertTrue(wait_for(lambda: project_path + "vorlen/vorlen.js" in shared.read_text(server_log)[restarted_at:]),
                            shared.read_text(server_log))
            # And the next edit runs in that page: the image of the layer it makes is asked for there.
            press_keys(windows[0], "ctrl+End")
            subprocess.run(["xdotool", "mousemove", "--window", windows[0], "250", "500", "click", "1"], check=True)
            subprocess.run(["xdotool", "key", "ctrl+End", "Return"], check=True)
            subprocess.run(["xdotool", "type", "--delay", "20", f"probe = new Layer image: '{EDITED_IMAGE}'"], check=True)
            self.assertTrue(wait_for(lambda: project_path + EDITED_IMAGE in shared.read_text(server_log)[restarted_at:]),
                            shared.read_text(server_log) + sandbox.output(app))
        finally:
            if stream is not None:
                stream.close()
            for pid in shared.descendants_of(app.pid):
                try:
                    os.kill(pid, 9)
                except OSError:
                    pass
            sandbox.close(app)

    def test_a_server_that_dies_again_soon_is_started_again_after_a_delay_and_the_preview_comes_back(self):
        sandbox = Sandbox(server_script=shared.LOGGING_SERVER)
        server_log = os.path.join(sandbox.root, "server.log")
        app = sandbox.launch()
        try:
            windows = open_untitled(app)
            self.assertTrue(windows, sandbox.output(app))
            self.assertTrue(wait_for(lambda: PREVIEW_PAGE.search(shared.read_text(server_log))),
                            shared.read_text(server_log) + sandbox.output(app))
            port = READY.search(shared.read_text(server_log)).group(1)
            known = []

            def kill_server_and_wait_for_alert():
                """Kills the running server; returns the alert window that comes and when the kill was sent."""
                servers = wait_for(lambda: [pid for pid in servers_of(app) if pid not in known])
                self.assertTrue(servers, "no new server\n" + sandbox.output(app))
                known.extend(servers)
                before = set(application_windows(app.pid))
                killed = time.monotonic()
                os.kill(servers[0], signal.SIGKILL)
                alert = wait_for(lambda: [window for window in application_windows(app.pid) if window not in before])
                self.assertTrue(alert, "no alert\n" + sandbox.output(app))
                return alert[0], killed

            def dismiss(alert):
                press_keys(alert, "Return")
                self.assertTrue(wait_for(lambda: alert not in application_windows(app.pid)), "the alert stayed")

            dismiss(kill_server_and_wait_for_alert()[0])
            self.assertTrue(wait_for(lambda: len(READY.findall(shared.read_text(server_log))) == 2), shared.read_text(server_log))
            # The new server dies as well, soon after it was started: the user is told that another
            # comes after a wait, and it does, on the same port.
            # The delay runs from the server's death, which comes after the kill but may come well
            # before its alert shows on a loaded machine: it is timed from the kill.
            alert, killed_again = kill_server_and_wait_for_alert()
            self.assertTrue(wait_for(lambda: "a new one is started in 2 seconds" in sandbox.output(app)), sandbox.output(app))
            self.assertTrue(wait_for(lambda: len(READY.findall(shared.read_text(server_log))) == 3), shared.read_text(server_log))
            self.assertGreaterEqual(time.monotonic() - killed_again, 2.0)
            text = shared.read_text(server_log)
            self.assertEqual(READY.findall(text), [port] * 3)
            restarted_at = [match.start() for match in READY.finditer(text)][2]
            dismiss(alert)
            # The preview loads its page from the third server.
            self.assertTrue(wait_for(lambda: PREVIEW_PAGE.search(shared.read_text(server_log)[restarted_at:])),
                            shared.read_text(server_log) + sandbox.output(app))
            self.assertIn("The preview server ended again soon after it was started", sandbox.output(app))
        finally:
            for pid in shared.descendants_of(app.pid):
                try:
                    os.kill(pid, 9)
                except OSError:
                    pass
            sandbox.close(app)


    def test_a_server_ending_with_the_program_holds_up_no_quit(self):
        # Control-C in a terminal reaches the program and its server at once. The server's death
        # asks for an alert while the program quits: an alert still waiting to be shown must not
        # open inside the quit's wait for the server and keep the program running until someone
        # answers it. Which of the two the program hears of first is not fixed; either way it ends.
        sandbox = Sandbox(server_script=shared.LOGGING_SERVER)
        server_log = os.path.join(sandbox.root, "server.log")
        app = sandbox.launch()
        try:
            self.assertTrue(open_untitled(app), sandbox.output(app))
            self.assertTrue(wait_for(lambda: PREVIEW_PAGE.search(shared.read_text(server_log))),
                            shared.read_text(server_log) + sandbox.output(app))
            servers = servers_of(app)
            self.assertEqual(len(servers), 1)
            os.kill(servers[0], signal.SIGKILL)
            app.send_signal(signal.SIGINT)
            self.assertEqual(app.wait(DEFAULT_BOUND), 0, sandbox.output(app))
        finally:
            sandbox.close(app)

if __name__ == "__main__":
    unittest.main()
