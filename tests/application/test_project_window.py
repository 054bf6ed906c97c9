"""The project window of the running program: the launch shows the welcome window, which comes back
once the last project window has closed; the live preview is a WebKit view that loads the
project's page from the preview server (the page and its runtime script are requested), the layer
panel runs a page of its own, which lists the program's layers on the panel's grey and lights the
row under the pointer, and Quit leaves no server behind."""

import os
import subprocess
import unittest

from app_fixture import DEFAULT_BOUND, Sandbox, application_windows, children_of, is_alive, open_untitled, press_keys, wait_for, windows_named, setUpModule, tearDownModule
from project_window import ProjectWindow, panel_row_text
from screen_pixels import find, near, screenshot
from test_unsaved_changes import Running, make_project

# The layer panel's background, and a row under the pointer: its light blue at a quarter over it.
PANEL_GREY = (21, 21, 23)
ROW_UNDER_POINTER = (16, 58, 81)


def descendants_of(pid):
    found = []
    pending = [pid]
    while pending:
        for child in children_of(pending.pop()):
            found.append(child)
            pending.append(child)
    return found


def kill_descendants_of(pid):
    """Ends what the application started, should a failed test leave it running."""
    for descendant in descendants_of(pid):
        try:
            os.kill(descendant, 9)
        except OSError:
            pass


def command_of(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode("utf-8", "replace")
    except OSError:
        return ""


# The real preview server, with a copy of every output line (its request log) in "server.log" of
# the sandbox (three levels above this script): the application shows that output only in its
# Server Log window, and gives the server no environment of the test's.
LOGGING_SERVER = """
import os, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from preview_server.app import main


class Copy:
    def __init__(self, stream, path):
        self.stream = stream
        self.copy = open(path, "a", encoding="utf-8")

    def write(self, text):
        self.copy.write(text)
        self.copy.flush()
        return self.stream.write(text)

    def flush(self):
        self.stream.flush()


here = os.path.dirname(os.path.abspath(__file__))
sys.stdout = Copy(sys.stdout, os.path.join(os.path.dirname(os.path.dirname(here)), "server.log"))
sys.exit(main(os.environ, os.path.dirname(os.path.abspath(__file__))))
"""


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as text:
            return text.read()
    except OSError:
        return ""


class ProjectWindowTests(unittest.TestCase):
    def test_preview_loads_the_project_page_and_quit_leaves_no_server(self):
        sandbox = Sandbox(server_script=LOGGING_SERVER)
        server_log = os.path.join(sandbox.root, "server.log")
        app = sandbox.launch()
        try:
            windows = open_untitled(app)
            self.assertTrue(windows, sandbox.output(app))
            servers = wait_for(lambda: [pid for pid in children_of(app.pid) if "run.py" in command_of(pid)])
            self.assertTrue(servers, "the preview server was not started")
            # The preview's engine asked the server for the project's page and then for the runtime
            # script the page names: a real web view loaded it.
            self.assertTrue(wait_for(lambda: "Untitled.vorlen/vorlen/vorlen.js" in read_text(server_log)),
                            read_text(server_log) + sandbox.output(app))
            self.assertIn("Untitled.vorlen/.temp.html", read_text(server_log))
            # The preview and the layer panel run in web processes of the application.
            web_processes = [pid for pid in descendants_of(app.pid) if "WebKitWebProcess" in command_of(pid)]
            self.assertTrue(web_processes, "no web process")

            press_keys(windows[0], "ctrl+q")
            self.assertEqual(app.wait(DEFAULT_BOUND), 0, sandbox.output(app))
            for pid in servers:
                self.assertFalse(is_alive(pid), f"server {pid} outlived the application")
        finally:
            kill_descendants_of(app.pid)
            sandbox.close(app)

    def test_a_launch_naming_a_folder_that_opens_no_project_says_so_and_the_next_project_shows_its_page(self):
        # A launch that names a folder which is no project is told so, leaves the folder alone, and
        # the project made next from the welcome window still gets a preview that loads its page.
        sandbox = Sandbox(server_script=LOGGING_SERVER,
                          defaults={"NRDataCollectionDisabled": True, "WelcomeWindowShowOnStartup": False,
                                    "FirstTimeWelcomeWindowCloseOpenDocumentsAndShowYouNew": True})
        server_log = os.path.join(sandbox.root, "server.log")
        folder = os.path.join(sandbox.root, "notes")
        os.makedirs(folder)
        app = sandbox.launch(folder)
        try:
            self.assertTrue(wait_for(lambda: f"Could not open {folder}" in sandbox.output(app)), sandbox.output(app))
            alert = wait_for(lambda: application_windows(app.pid))
            self.assertEqual(len(alert), 1, sandbox.output(app))
            press_keys(alert[0], "Return")
            # Answered, the alert makes way for the welcome window.
            welcome = wait_for(lambda: [shown for shown in application_windows(app.pid) if shown not in alert])
            self.assertEqual(len(welcome), 1, sandbox.output(app))
            self.assertTrue(wait_for(lambda: alert[0] not in application_windows(app.pid)), sandbox.output(app))
            untitled = open_untitled(app)
            self.assertTrue(untitled, sandbox.output(app))
            self.assertTrue(wait_for(lambda: "Untitled.vorlen/vorlen/vorlen.js" in read_text(server_log)),
                            read_text(server_log) + sandbox.output(app))
            self.assertEqual(os.listdir(folder), [], "the folder that is no project was changed")
            press_keys(untitled[0], "ctrl+q")
            self.assertEqual(app.wait(DEFAULT_BOUND), 0, sandbox.output(app))
        finally:
            kill_descendants_of(app.pid)
            sandbox.close(app)

    def test_the_welcome_window_shows_at_launch_and_after_the_last_project_window(self):
        sandbox = Sandbox()
        app = sandbox.launch()
        try:
            welcome = wait_for(lambda: application_windows(app.pid))
            self.assertEqual(len(welcome), 1, sandbox.output(app))
            untitled = open_untitled(app)
            self.assertEqual(len(untitled), 1, sandbox.output(app))
            # Making the project closed the welcome window.
            self.assertTrue(wait_for(lambda: application_windows(app.pid) == untitled), application_windows(app.pid))
            press_keys(untitled[0], "ctrl+w")
            # The application goes on, with the welcome window and no project window.
            self.assertTrue(wait_for(lambda: len(application_windows(app.pid)) == 1 and untitled[0] not in application_windows(app.pid)),
                            sandbox.output(app))
            self.assertIsNone(app.poll())
        finally:
            sandbox.close(app)


class LayerPanelTests(unittest.TestCase):
    def test_the_panel_lists_the_layers_on_its_grey_and_lights_the_row_under_the_pointer(self):
        # The panel's page paints without compositing, over nothing: wherever it painted no
        # background of its own the panel would show black.
        sandbox = Sandbox(defaults={"NRDataCollectionDisabled": True, "WelcomeWindowShowOnStartup": False,
                                    "FirstTimeWelcomeWindowCloseOpenDocumentsAndShowYouNew": True})
        project = make_project(sandbox, "Rows", "card = new Layer\n  width: 200\nbadge = new Layer\n  y: 240\n")
        run = Running(self, sandbox, project)
        try:
            shown = ProjectWindow(run.window("Rows"))
            panel = shown.panel_area()
            self.assertTrue(wait_for(lambda: find(screenshot(), panel_row_text, panel)), "no layers listed\n" + run.output())
            shot = screenshot()
            self.assertIsNone(find(shot, lambda r, g, b: r + g + b < 30, panel), "black in the layer panel")
            grey = find(shot, near(PANEL_GREY, 3), panel)
            self.assertIsNotNone(grey)
            left, top, width, height = panel
            self.assertGreater(grey[2], width * height // 4 // 2, "the panel is not mostly its grey")
            # The first row: the topmost line of row text.
            first = next(y for y in range(top, top + height)
                         if find(shot, panel_row_text, (left, y, width, 1), step=1))
            subprocess.run(["xdotool", "mousemove", "--sync", str(left + 30), str(first + 3)], check=True)
            lit = wait_for(lambda: find(screenshot(), near(ROW_UNDER_POINTER, 6), (left, first - 12, width, 30)))
            self.assertTrue(lit, "the row under the pointer did not light up\n" + run.output())
        finally:
            sandbox.close(run.app)


if __name__ == "__main__":
    unittest.main()
