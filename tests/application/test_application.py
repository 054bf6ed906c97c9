"""The application program: Quit leaves no child process behind, even a preview server that
ignores the request to terminate; a second launch hands its project folders and links to the
running instance and ends, and the link's project is downloaded and opened there once."""

import http.server
import io
import os
import subprocess
import threading
import time
import unittest
import zipfile

from app_fixture import DEFAULT_BOUND, Sandbox, children_of, is_alive, open_untitled, press_keys, wait_for, windows_named, setUpModule, tearDownModule

# A preview server that announces itself and then ignores SIGTERM.
STUBBORN_SERVER = """
import json, signal, sys, time
signal.signal(signal.SIGTERM, signal.SIG_IGN)
print(json.dumps({"signal": "ready", "url": "http://127.0.0.1:9"}), flush=True)
while True:
    time.sleep(60)
"""


class QuitTests(unittest.TestCase):
    def test_control_q_leaves_no_child_even_when_the_server_ignores_sigterm(self):
        sandbox = Sandbox(server_script=STUBBORN_SERVER)
        app = sandbox.launch()
        try:
            windows = open_untitled(app)
            self.assertTrue(windows, sandbox.output(app))
            server = wait_for(lambda: [pid for pid in children_of(app.pid) if "run.py" in command_of(pid)])
            self.assertTrue(server, "the preview server was not started")
            self.assertEqual(len(sandbox.projects_in_temporary_folder()), 1)
            children = children_of(app.pid)
            press_keys(windows[0], "ctrl+q")
            started = time.monotonic()
            status = app.wait(DEFAULT_BOUND)
            self.assertEqual(status, 0, sandbox.output(app))
            # The termination grace is 3 s, then the server is killed.
            self.assertLess(time.monotonic() - started, 15)
            for pid in server:
                self.assertFalse(is_alive(pid), f"server {pid} outlived the application")
            # The web engine's processes end once they see the application gone.
            for pid in children:
                self.assertTrue(wait_for(lambda: not is_alive(pid)), f"child {pid} ({command_of(pid)}) outlived the application")
            # The untitled project's temporary folder went with its window.
            self.assertEqual(sandbox.projects_in_temporary_folder(), [])
        finally:
            for pid in children_of(app.pid):
                os.kill(pid, 9)
            sandbox.close(app)

    def test_sigterm_ends_the_application_and_its_server(self):
        sandbox = Sandbox()
        app = sandbox.launch()
        try:
            self.assertTrue(open_untitled(app), sandbox.output(app))
            server = wait_for(lambda: [pid for pid in children_of(app.pid) if "run.py" in command_of(pid)])
            self.assertTrue(server)
            app.terminate()
            self.assertEqual(app.wait(DEFAULT_BOUND), 0, sandbox.output(app))
            for pid in server:
                self.assertFalse(is_alive(pid))
        finally:
            sandbox.close(app)


def command_of(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode("utf-8", "replace")
    except OSError:
        return ""


def serve_zipped_project(name):
    """A loopback HTTP server answering "/NAME.zip" with a zip holding "NAME.vorlen/app.coffee";
    it records the paths asked for."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr(f"{name}.vorlen/app.coffee", "layer = new Layer\n")
    body = buffer.getvalue()
    requests = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            requests.append(self.path)
            if self.path != f"/{name}.zip":
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/zip")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *arguments):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, requests


class SingleInstanceTests(unittest.TestCase):
    def test_second_launch_hands_its_folder_and_link_to_the_first_and_ends(self):
        sandbox = Sandbox()
        archive_server, requests = serve_zipped_project("linked")
        first = sandbox.launch()
        try:
            self.assertTrue(open_untitled(first), sandbox.output(first))
            project = os.path.join(sandbox.root, "demo.vorlen")
            os.makedirs(project)
            link = f"vorlen://127.0.0.1:{archive_server.server_address[1]}/linked.zip"
            second = sandbox.launch(project, link)
            self.assertEqual(second.wait(DEFAULT_BOUND), 0, sandbox.output(second))
            second.log.close()
            # The project opens in the first instance, whose process owns the new window.
            self.assertTrue(wait_for(lambda: windows_named("^demo$", first.pid)), sandbox.output(first))
            self.assertTrue(wait_for(lambda: "Received link: " + link in sandbox.output(first)))
            self.assertEqual(sandbox.output(first).count("Received link:"), 1)
            # The template filled the folder it opened.
            self.assertTrue(os.path.isfile(os.path.join(project, "app.coffee")))
            # The link's project was downloaded once, unpacked into Downloads and opened in the first
            # instance.
            project_copy = os.path.join(sandbox.downloads, "linked.vorlen", "app.coffee")
            self.assertTrue(wait_for(lambda: os.path.isfile(project_copy)), sandbox.output(first))
            self.assertTrue(wait_for(lambda: windows_named("^linked$", first.pid)), sandbox.output(first))
            self.assertEqual(requests, ["/linked.zip"])
        finally:
            archive_server.shutdown()
            archive_server.server_close()
            sandbox.close(first)


if __name__ == "__main__":
    unittest.main()
