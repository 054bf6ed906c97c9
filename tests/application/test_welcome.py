"""The welcome window of the running application: Skip on three launches leads to the main screen
on the fourth, with every count reaching a loopback analytics service when the application loses
the focus, and nothing reaching it while data collection is off; the main screen that fades in
after Skip shows its text whole; a recent project's "Show in Finder" asks the desktop's file
manager on the session bus to show the project folder."""

import base64
import http.server
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

from app_fixture import DEFAULT_BOUND, OtherProgram, Sandbox, application_windows, wait_for, window_size, setUpModule, tearDownModule

WELCOME_SIZE = (808, 480)
PANEL = "19191B"
WHITE = "FFFFFF"


class AnalyticsSink:
    """A loopback event service: records every POSTed batch of records, by path."""

    def __init__(self):
        self.lock = threading.Lock()
        self.batches = []
        sink = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("ascii")
                data = urllib.parse.parse_qs(body).get("data", [""])[0]
                with sink.lock:
                    sink.batches.append((self.path, json.loads(base64.b64decode(data))))
                self.send_response(200)
                self.send_header("Content-Length", "1")
                self.end_headers()
                self.wfile.write(b"1")

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"

    def requests(self):
        with self.lock:
            return len(self.batches)

    def events(self, name):
        """The properties of every event named `name`, in the order they arrived."""
        with self.lock:
            return [record["properties"] for path, batch in self.batches if path == "/track/" for record in batch
                    if record.get("event") == name]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def focus(window):
    return subprocess.run(["xdotool", "windowactivate", "--sync", window], capture_output=True, check=False).returncode == 0


def pixel(window, x, y):
    """The colour the display shows at (x, y) of the window, as six hex digits."""
    result = subprocess.run(["import-im6.q16", "-window", window, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                            capture_output=True, text=True, check=False)
    for word in result.stdout.split():
        if word.startswith("#") and len(word) == 7:
            return word[1:].upper()
    return None


def click(window, x, y, button=1):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", str(button)], check=True)


def welcome_window(app):
    found = wait_for(lambda: [window for window in application_windows(app.pid) if window_size(window) == WELCOME_SIZE])
    return found[0] if found else None


def shown_windows():
    """The windows shown on the screen, pop-up menus included."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", ""], capture_output=True, text=True,
                            check=False)
    return set(result.stdout.split())


# A point of the recents sidebar (white on the main screen) that the sign-up screen leaves as panel.
SIDEBAR_POINT = (700, 240)
# The centre of the sign-up screen's Skip button, in its top-right corner.
SKIP_POINT = (WELCOME_SIZE[0] - 27, 18)


class SkipTests(unittest.TestCase):
    def launch_and_skip(self, sandbox, sink, launch):
        """One launch whose sign-up screen is skipped and whose events are then flushed by a
        focus loss; answers the application's output."""
        app = sandbox.launch()
        try:
            window = welcome_window(app)
            self.assertTrue(window, sandbox.output(app))
            self.assertTrue(wait_for(lambda: focus(window)))
            self.assertTrue(wait_for(lambda: pixel(window, *SIDEBAR_POINT) == PANEL), "launch %d: no sign-up screen" % launch)
            click(window, *SKIP_POINT)
            self.assertTrue(wait_for(lambda: len(sandbox.stored_defaults().get("WelcomeWindowSkipCount", [])) == launch),
                            sandbox.output(app))
            # The main screen takes the sign-up screen's place in the same window.
            # The transition takes longer than the application's activation after the focus came
            # (150 ms): the focus now leaves an active application, which flushes its events.
            self.assertTrue(wait_for(lambda: pixel(window, *SIDEBAR_POINT) == WHITE), "launch %d: no main screen" % launch)
            # The user turns to another program: the focus leaves an active application, which
            # flushes its events.
            with OtherProgram():
                if sink is not None:
                    self.assertTrue(wait_for(lambda: len(sink.events("app.welcome.signup.skipped")) == launch),
                                    sandbox.output(app))
            app.terminate()
            self.assertEqual(app.wait(DEFAULT_BOUND), 0, sandbox.output(app))
            return sandbox.output(app)
        finally:
            if app.poll() is None:
                app.kill()
                app.wait()
            app.log.close()

    def test_three_skips_lead_to_the_main_screen_and_reach_the_analytics_service(self):
        sink = AnalyticsSink()
        sandbox = Sandbox(defaults={"VorlenEventsAPIURL": sink.url})
        try:
            for launch in (1, 2, 3):
                self.launch_and_skip(sandbox, sink, launch)
            self.assertEqual([event["count"] for event in sink.events("app.welcome.signup.skipped")], [1, 2, 3])
            self.assertEqual([event["count"] for event in sink.events("app.welcome.signup.shown")], [1, 2, 3])

            app = sandbox.launch()
            try:
                window = welcome_window(app)
                self.assertTrue(window, sandbox.output(app))
                self.assertTrue(wait_for(lambda: focus(window)))
                self.assertTrue(wait_for(lambda: pixel(window, *SIDEBAR_POINT) == WHITE), "the fourth launch shows no main screen")
                # No sign-up screen was built on this launch: every showing is recorded.
                self.assertEqual(len(sandbox.stored_defaults()["WelcomeWindowEmailScreenShown"]), 3)
                app.terminate()
                self.assertEqual(app.wait(DEFAULT_BOUND), 0, sandbox.output(app))
            finally:
                if app.poll() is None:
                    app.kill()
                    app.wait()
                app.log.close()
        finally:
            sink.close()
            sandbox.close()

    def test_with_data_collection_off_the_screens_work_and_nothing_is_sent(self):
        sink = AnalyticsSink()
        sandbox = Sandbox(defaults={"VorlenEventsAPIURL": sink.url, "NRDataCollectionDisabled": True})
        try:
            self.launch_and_skip(sandbox, None, 1)
            # The application has ended: whatever it would have sent has been sent.
            self.assertEqual(sink.requests(), 0)
        finally:
            sink.close()
            sandbox.close()


# A stand-in for the desktop's file manager on the session bus: prints "ready" once it owns its
# name, then the URIs of every ShowItems call, one line each.
FILE_MANAGER = r"""
import sys
from gi.repository import Gio, GLib

INTERFACE = Gio.DBusNodeInfo.new_for_xml('''<node><interface name="org.freedesktop.FileManager1">
  <method name="ShowItems"><arg type="as" name="uris" direction="in"/><arg type="s" name="startup" direction="in"/></method>
</interface></node>''').interfaces[0]

def call(connection, sender, path, interface, method, parameters, invocation):
    if method == "ShowItems":
        uris, startup = parameters.unpack()
        print("ShowItems " + " ".join(uris), flush=True)
    invocation.return_value(None)

def acquired(connection, name):
    print("ready", flush=True)

def bus_acquired(connection, name):
    connection.register_object("/org/freedesktop/FileManager1", INTERFACE, call, None, None)

Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1", Gio.BusNameOwnerFlags.NONE, bus_acquired, acquired,
                 lambda *arguments: sys.exit(1))
GLib.MainLoop().run()
"""


def stamp(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


def recently_used(entries):
    """The desktop's list of recently used files holding `entries` (path, time) as this
    application's."""
    bookmarks = []
    for path, when in entries:
        bookmarks.append(f"""  <bookmark href="file://{urllib.parse.quote(path)}" added="{when}" modified="{when}" visited="{when}">
    <info><metadata owner="http://freedesktop.org">
      <mime:mime-type type="inode/directory"/>
      <bookmark:applications>
        <bookmark:application name="Vorlen Davuve" exec="&apos;vorlen-davuve %u&apos;" modified="{when}" count="1"/>
      </bookmark:applications>
    </metadata></info>
  </bookmark>""")
    return ("""<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0" xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
""" + "\n".join(bookmarks) + "\n</xbel>\n")


def lit_pixels(window, geometry):
    """How many pixels of a rectangle of the window ("WxH+X+Y") are brighter than the welcome
    window's dark panel: text drawn there."""
    result = subprocess.run(["import-im6.q16", "-window", window, "-crop", geometry, "-depth", "8", "txt:-"],
                            capture_output=True, text=True, check=False)
    colours = [word for word in result.stdout.split() if word.startswith("#") and len(word) == 7]
    return sum(1 for colour in colours if max(int(colour[i:i + 2], 16) for i in (1, 3, 5)) > 0x40)


# The strips just left of the two info columns (at x 40 and 295), where the first letters of their
# lines ("Learn to Prototype", "Vorlen has…", "Join our…") begin, from the titles' row down to the
# descriptions' last line.
FIRST_LETTER_STRIPS = ("4x70+36+334", "4x70+291+334")


class FadeInTests(unittest.TestCase):
    def test_the_main_screen_fading_in_after_skip_shows_the_first_letter_of_every_line(self):
        sandbox = Sandbox()
        app = sandbox.launch()
        try:
            window = welcome_window(app)
            self.assertTrue(window, sandbox.output(app))
            self.assertTrue(wait_for(lambda: focus(window)))
            self.assertTrue(wait_for(lambda: pixel(window, *SIDEBAR_POINT) == PANEL), sandbox.output(app))
            click(window, *SKIP_POINT)
            self.assertTrue(wait_for(lambda: pixel(window, *SIDEBAR_POINT) == WHITE), "no main screen")
            # The columns fade in: once they have, their lines begin left of the columns' edges
            # (the letters' own margin), and those first letters are drawn whole.
            for strip in FIRST_LETTER_STRIPS:
                with self.subTest(strip=strip):
                    self.assertTrue(wait_for(lambda: lit_pixels(window, strip) >= 10), lit_pixels(window, strip))
        finally:
            sandbox.close(app)


class RecentsTests(unittest.TestCase):
    def test_show_in_finder_asks_the_file_manager_for_the_project_folder(self):
        root = tempfile.mkdtemp(prefix="vorlen-projects-")
        newest = os.path.join(root, "with space.vorlen")
        older = os.path.join(root, "older.vorlen")
        for folder in (newest, older):
            os.makedirs(folder)
        sandbox = Sandbox(defaults={"NRDataCollectionDisabled": True, "WelcomeWindowUserEmail": "a@b.cd",
                                    "WelcomeWindowUserContactSend": True})
        # The desktop's recently used files, where the application finds its recent projects;
        # recent, as the desktop forgets entries older than its maximum age.
        now = time.time()
        with open(os.path.join(sandbox.env["XDG_DATA_HOME"], "recently-used.xbel"), "w", encoding="utf-8") as out:
            out.write(recently_used([(older, stamp(now - 60)), (newest, stamp(now - 30)),
                                     (os.path.join(root, "notes.txt"), stamp(now))]))
        # Debian's interpreter, whose GObject bindings python3-gi installs.
        manager = subprocess.Popen(["/usr/bin/python3", "-c", FILE_MANAGER], stdout=subprocess.PIPE, text=True)
        lines = []
        threading.Thread(target=lambda: lines.extend(line.strip() for line in manager.stdout), daemon=True).start()
        app = None
        try:
            self.assertTrue(wait_for(lambda: "ready" in lines), "the file manager stand-in did not start")
            app = sandbox.launch()
            window = welcome_window(app)
            self.assertTrue(window, sandbox.output(app))
            self.assertTrue(wait_for(lambda: focus(window)))
            self.assertTrue(wait_for(lambda: pixel(window, *SIDEBAR_POINT) == WHITE), "no main screen")
            # The second row (42 points high: the older project; the text file is no project),
            # then "Show in Finder", the menu's only item.
            before = shown_windows()
            click(window, 568 + 120, 42 + 21, button=3)
            self.assertTrue(wait_for(lambda: shown_windows() - before), "no context menu")
            subprocess.run(["xdotool", "key", "Down", "Return"], check=True)
            self.assertTrue(wait_for(lambda: len(lines) > 1), sandbox.output(app))
            self.assertEqual(lines[1:], ["ShowItems file://" + urllib.parse.quote(older)])
            app.terminate()
            self.assertEqual(app.wait(DEFAULT_BOUND), 0, sandbox.output(app))
        finally:
            manager.terminate()
            manager.wait()
            if app is not None:
                sandbox.close(app)
            else:
                sandbox.close()
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
