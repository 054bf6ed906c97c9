"""File ▸ Update Vorlen in the running program, against an HTTP server on 127.0.0.1 standing in for
the build server (named by "VorlenLibraryServerURL" in the user defaults): a project whose runtime
library is damaged runs nothing of its program until the update has fetched the library, and then
its preview runs it, the damaged file kept beside the new one; with the server refusing
connections the user is told in an alert and the project's library files stay byte for byte as
they were. Checked through the files, the server's requests, window lists and the preview on the
display."""

import http.server
import os
import shutil
import socket
import tempfile
import threading
import unittest

from app_fixture import Sandbox, application_windows, menus_shown, wait_for, setUpModule, tearDownModule
from project_window import ProjectWindow, keys
from screen_pixels import find, near, screenshot
from test_unsaved_changes import ALERT_WIDTH, Running, press_keys, read_bytes, window_geometry

PROGRAM = 'layer = new Layer\n  width: 600\n  height: 600\n  backgroundColor: "#A0721E"\n'
LAYER = (0xA0, 0x72, 0x1E)


def template_file(name):
    return os.path.join(os.environ["VORLEN_RESOURCES"], "VorlenTemplate", "vorlen", name)


class BuildServer:
    """Serves `root` on 127.0.0.1 and records the path of every request."""

    def __init__(self, root):
        self.requests = []
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=root, **kwargs)

            def do_GET(self):
                server.requests.append(self.path)
                super().do_GET()

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def refused_address():
    """An address on 127.0.0.1 where nothing listens."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return f"http://127.0.0.1:{probe.getsockname()[1]}"


def library_files(project):
    folder = os.path.join(project, "vorlen")
    return {name: read_bytes(os.path.join(folder, name)) for name in os.listdir(folder) if name.startswith("vorlen.js")}


class LibraryUpdateTests(unittest.TestCase):
    def launch(self, server_url, project_files):
        """A project holding the program and `project_files` (path: bytes), opened by the program
        with `server_url` as its build server; answers the sandbox, the run and the window."""
        sandbox = Sandbox(defaults={"NRDataCollectionDisabled": True, "WelcomeWindowShowOnStartup": False,
                                    "FirstTimeWelcomeWindowCloseOpenDocumentsAndShowYouNew": True,
                                    "VorlenLibraryServerURL": server_url})
        project = os.path.join(sandbox.root, "Library.vorlen")
        for path, data in {"app.coffee": PROGRAM.encode(), **project_files}.items():
            os.makedirs(os.path.dirname(os.path.join(project, path)), exist_ok=True)
            with open(os.path.join(project, path), "wb") as out:
                out.write(data)
        run = Running(self, sandbox, project)
        return sandbox, project, run, ProjectWindow(run.window("Library"))

    def update_vorlen(self, run, window):
        """File ▸ Update Vorlen from the keyboard: F10 opens the File menu, Up selects its last
        item (Quit) and Up again the one above it."""
        self.assertTrue(window.activate())
        self.assertTrue(wait_for(lambda: not menus_shown(run.app.pid)), "a menu stayed open")
        keys("F10")
        self.assertTrue(wait_for(lambda: menus_shown(run.app.pid)), "F10 opened no menu\n" + run.output())
        keys("Up", "Up", "Return")

    def shows_program(self, window):
        return find(screenshot(), near(LAYER), window.preview_area())

    def test_a_damaged_runtime_is_replaced_from_the_build_server_and_the_preview_runs_the_program(self):
        site = tempfile.mkdtemp(prefix="vorlen-site-")
        os.makedirs(os.path.join(site, "latest"))
        for name in ("vorlen.js", "vorlen.js.map"):
            shutil.copy(template_file(name), os.path.join(site, "latest", name))
        server = BuildServer(site)
        runtime = read_bytes(template_file("vorlen.js"))
        damaged = runtime[:len(runtime) * 2 // 5]
        sandbox, project, run, window = self.launch(server.url, {"vorlen/vorlen.js": damaged})
        try:
            previous_map = library_files(project)["vorlen.js.map"]
            self.update_vorlen(run, window)
            self.assertTrue(wait_for(lambda: self.shows_program(window)), "the preview never ran the program\n" + run.output())
            self.assertEqual(server.requests, ["/latest/vorlen.js", "/latest/vorlen.js.map"])
            self.assertEqual(library_files(project), {"vorlen.js": runtime, "vorlen.js.old": damaged,
                                                      "vorlen.js.map": read_bytes(template_file("vorlen.js.map")),
                                                      "vorlen.js.map.old": previous_map})
            self.assertEqual([window for window in application_windows(run.app.pid) if window_geometry(window)[0] == ALERT_WIDTH], [])
        finally:
            server.close()
            sandbox.close(run.app)
            shutil.rmtree(site, ignore_errors=True)

    def test_a_refusing_build_server_is_told_and_the_project_is_unchanged(self):
        address = refused_address()
        sandbox, project, run, window = self.launch(address, {})
        try:
            self.assertTrue(wait_for(lambda: self.shows_program(window)), "the preview never ran the program\n" + run.output())
            before = library_files(project)
            self.update_vorlen(run, window)
            alert = wait_for(lambda: [shown for shown in application_windows(run.app.pid) if window_geometry(shown)[0] == ALERT_WIDTH])
            self.assertTrue(alert, "no alert\n" + run.output())
            self.assertIn(f"Download error {address}/latest/vorlen.js", run.output())
            press_keys(alert[0], "Return")
            self.assertTrue(wait_for(lambda: alert[0] not in application_windows(run.app.pid)), "the alert stayed")
            self.assertEqual(library_files(project), before)
            self.assertTrue(wait_for(lambda: self.shows_program(window)), "the program no longer runs\n" + run.output())
        finally:
            sandbox.close(run.app)


if __name__ == "__main__":
    unittest.main()
