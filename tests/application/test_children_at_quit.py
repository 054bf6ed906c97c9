"""Helper programs do not outlive the application: a sharing upload, a design export or a module
build (with the program the builder started) still under way when the user quits is stopped, and
reaped, before the application ends."""

import datetime
import http.server
import os
import subprocess
import threading
import unittest

from app_fixture import (DEFAULT_BOUND, Sandbox, application_windows, children_of, is_alive, press_keys, wait_for, windows_named,
                         setUpModule, tearDownModule)
from test_sheets import IMPORT, SHARE, click, toolbar_buttons


def serve_silence():
    """A loopback HTTP server that takes every request and never answers; answers (server, address)."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            while self.rfile.read(65536):
                pass

        def log_message(self, *arguments):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/upload"


def command_of(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode("utf-8", "replace")
    except OSError:
        return ""


def window_name(window):
    return subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True, check=False).stdout.strip()


# An export that goes on until it is stopped, and ignores the polite request to stop.
ENDLESS_EXPORT = """
import signal, sys, time
signal.signal(signal.SIGTERM, signal.SIG_IGN)
print("exporting", flush=True)
while True:
    time.sleep(1)
"""


# A module builder that ignores the polite request to stop, and has started a program of its own
# (the compiler, as the real builder runs node) that ignores it too. Once both run, it names them
# in "builder.pids" in the temporary folder it is given.
STUBBORN_BUILDER = """
import os, signal, subprocess, sys, time
signal.signal(signal.SIGTERM, signal.SIG_IGN)
child = subprocess.Popen([sys.executable, "-c", "import time; print(1, flush=True); time.sleep(600)"], stdout=subprocess.PIPE)
child.stdout.readline()
pids = os.path.join(os.environ["TEMPDIR"], "builder.pids")
with open(pids + ".part", "w") as out:
    out.write("%d %d" % (os.getpid(), child.pid))
os.rename(pids + ".part", pids)
print("building", flush=True)
while True:
    time.sleep(1)
"""


def write_recent_files(xbel, design):
    """A recently-used list as the desktop keeps it, naming `design` as the newest file (used now:
    the toolkit drops files used longer ago than a month when it rewrites the list)."""
    stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    with open(xbel, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                  '<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks" '
                  'xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">\n'
                  f'  <bookmark href="file://{design}" added="{stamp}" modified="{stamp}" visited="{stamp}">\n'
                  '    <info><metadata owner="http://freedesktop.org"><mime:mime-type type="image/vnd.adobe.photoshop"/>'
                  f'<bookmark:applications><bookmark:application name="gimp" exec="&apos;gimp %u&apos;" modified="{stamp}" count="1"/>'
                  '</bookmark:applications></metadata></info>\n  </bookmark>\n</xbel>\n')


class OpenProject:
    """A saved project of one short line (no code long enough to look like a toolbar row) opened at
    launch, with its window found and left alone on the screen."""

    def __init__(self, test, sandbox, config=None, files=None):
        self.test, self.sandbox = test, sandbox
        folder = os.path.join(sandbox.root, "project.vorlen")
        os.makedirs(os.path.join(folder, "vorlen"))
        with open(os.path.join(folder, "app.coffee"), "w", encoding="utf-8") as program:
            program.write("layer = new Layer\n")
        for path, text in (files or {}).items():
            os.makedirs(os.path.dirname(os.path.join(folder, path)), exist_ok=True)
            with open(os.path.join(folder, path), "w", encoding="utf-8") as out:
                out.write(text)
        if config is not None:
            with open(os.path.join(folder, "vorlen", "config.json"), "w", encoding="utf-8") as out:
                out.write(config)
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
        self.app = sandbox.launch(folder)

        def project_window():
            for window in windows_named("^project$", self.app.pid):
                buttons = toolbar_buttons(window)
                if len(buttons) > SHARE:
                    return window, buttons
            return None
        found = wait_for(project_window)
        test.assertTrue(found, sandbox.output(self.app))
        self.window, self.buttons = found
        self.settle()

    def others(self):
        return [window for window in application_windows(self.app.pid) if window != self.window]

    def settle(self):
        """Waits until the project window is the program's only one. The launch may show the
        welcome window for a moment, and a loaded machine may start the preview server late
        enough for its alert: an untitled window is answered with Return."""
        def alone():
            others = self.others()
            for window in others:
                if not window_name(window):
                    press_keys(window, "Return")
            return not others
        self.test.assertTrue(wait_for(alone), self.sandbox.output(self.app))

    def children_running(self, word):
        return [pid for pid in children_of(self.app.pid) if word in command_of(pid)]

    def quit_leaves_no_child(self, children):
        press_keys(self.window, "ctrl+q")
        self.test.assertEqual(self.app.wait(DEFAULT_BOUND), 0, self.sandbox.output(self.app))
        # Stopped and reaped before the application ended, not left to end by itself.
        for pid in children:
            self.test.assertFalse(is_alive(pid), f"child {pid} ({command_of(pid)}) outlived the application")

    def close(self, children):
        for pid in children:
            if is_alive(pid):
                os.kill(pid, 9)
        self.sandbox.close(self.app)


class QuitTests(unittest.TestCase):
    def test_a_share_still_uploading_at_control_q_leaves_no_child(self):
        # The project was shared before, so the toolbar's Share uploads at once, to a server that
        # never answers.
        sink, upload_url = serve_silence()
        sandbox = Sandbox(defaults={"NRDataCollectionDisabled": True, "VorlenSharingUploadURL": upload_url})
        project = OpenProject(self, sandbox, config='{"sharedPrototype": 1}')
        upload = []
        try:
            x, y = project.buttons[SHARE]
            click(project.window, x, y)
            upload = wait_for(lambda: project.children_running("upload.py"))
            self.assertTrue(upload, sandbox.output(project.app))
            project.settle()
            project.quit_leaves_no_child(upload)
        finally:
            project.close(upload)
            sink.shutdown()
            sink.server_close()

    def test_an_export_still_running_at_control_q_leaves_no_child(self):
        # The Photoshop row exports the newest design of the desktop's recent files through the
        # exporter among the resources, here one that never ends.
        sandbox = Sandbox(scripts={"vorlenps/run.py": ENDLESS_EXPORT})
        design = os.path.join(sandbox.root, "Home.psd")
        with open(design, "w", encoding="utf-8") as out:
            out.write("x")
        write_recent_files(os.path.join(sandbox.env["XDG_DATA_HOME"], "recently-used.xbel"), design)
        project = OpenProject(self, sandbox)
        export = []
        try:
            x, y = project.buttons[IMPORT]
            click(project.window, x, y)
            sheet = wait_for(project.others)
            self.assertEqual(len(sheet), 1, sandbox.output(project.app))
            # The Photoshop row is the third, 58 high from 2 below the top; its Run button stands
            # at 330 to 406 across and 15 to 43 down. It starts nothing until the row has found
            # its exporter and document, so the click is repeated until the export runs.
            def exporting():
                running = project.children_running("vorlenps")
                if not running:
                    click(sheet[0], 368, 2 + 2 * 58 + 29)
                return running
            export = wait_for(exporting, step=1.0)
            self.assertTrue(export, sandbox.output(project.app))
            project.quit_leaves_no_child(export)
        finally:
            project.close(export)

    def test_a_module_build_still_running_at_control_q_leaves_no_process(self):
        # The project has modules, so its preview builds them before its page loads, with a
        # builder that never ends.
        sandbox = Sandbox(scripts={"VorlenModuleBuilder/make.py": STUBBORN_BUILDER})
        project = OpenProject(self, sandbox, files={"modules/greeting.coffee": "exports.greet = -> 'hi'\n"})
        processes = []
        try:
            pids = os.path.join(sandbox.env["TMPDIR"], "builder.pids")
            self.assertTrue(wait_for(lambda: os.path.exists(pids)),
                            f"no module build started within {DEFAULT_BOUND} s\n" + sandbox.output(project.app))
            with open(pids, encoding="utf-8") as named:
                processes = [int(pid) for pid in named.read().split()]
            self.assertTrue(all(is_alive(pid) for pid in processes), processes)
            project.settle()
            project.quit_leaves_no_child(processes)
        finally:
            project.close(processes)


if __name__ == "__main__":
    unittest.main()
