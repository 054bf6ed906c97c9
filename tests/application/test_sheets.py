"""The sheets and panels of a saved project's window, as a user meets them: each is shown from the
toolbar or the keyboard, answered in every way a user can (a click on its button, Escape, the
window manager's close button), and the project window then takes a click and a key as before,
with the program still running."""

import os
import subprocess
import unittest

from app_fixture import DEFAULT_BOUND, Sandbox, application_windows, open_untitled, press_keys, wait_for, window_size, windows_named, setUpModule, tearDownModule
from x_image import imported


def screenshot(window):
    """The window's pixels: (width, height, bytes of RGB triples), or None."""
    return imported(window)


def toolbar_items(window):
    """The toolbar's items from left to right as (first, last) columns of their faces, in window
    coordinates, with the row that crosses them: found on the first row from the top that crosses
    ten or more items drawn over the toolbar's plain background (items are told apart by a gap of
    at least three background pixels). None when the window shows no toolbar."""
    shot = screenshot(window)
    if shot is None:
        return None
    width, height, pixels = shot
    rows = []
    for y in range(min(height, 160)):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        background = row[6:9]
        items, start, last = [], None, None
        for x in range(width):
            if row[x * 3:x * 3 + 3] != background:
                if start is None:
                    start = x
                last = x
            elif start is not None and x - last >= 3:
                items.append((start, last))
                start = None
        if len(items) >= 10:
            rows.append((y, items))
    if not rows:
        return None
    # The rows that cross the most items run through the items' faces (rows at their rounded
    # corners cross fewer); the middle one of those is where a click lands on each item.
    most = max(len(items) for _, items in rows)
    faces = [(y, items) for y, items in rows if len(items) == most]
    return faces[len(faces) // 2]


def toolbar_buttons(window):
    """The centres of the toolbar's items from left to right, in window coordinates."""
    found = toolbar_items(window)
    if found is None:
        return []
    y, items = found
    return [((first + end) // 2, y) for first, end in items]


# The toolbar's items in order (the pop-up of the scale counts as one).
SHARE, IMPORT = 11, 10


def click(window, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"], check=True)


def close_by_window_manager(window):
    subprocess.run(["wmctrl", "-i", "-c", window], check=True)


class SavedProject:
    """A project folder opened by the program at launch, with its window found; `sandbox_options`
    go to its Sandbox."""

    def __init__(self, test, **sandbox_options):
        self.sandbox = Sandbox(**sandbox_options)
        self.folder = os.path.join(self.sandbox.root, "demo.vorlen")
        os.makedirs(self.folder)
        with open(os.path.join(self.folder, "app.coffee"), "w", encoding="utf-8") as program:
            program.write("layer = new Layer\n")
        # The pointer waits in a corner, where no window of the program shows a tool tip.
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
        self.app = self.sandbox.launch(self.folder)
        self.test = test

        # The launch may show the welcome window for a moment: the project window is the one
        # named after the project that shows its toolbar.
        def project_window():
            for window in windows_named("^demo$", self.app.pid):
                buttons = toolbar_buttons(window)
                if len(buttons) > SHARE:
                    return window, buttons
            return None
        found = wait_for(project_window)
        test.assertTrue(found, self.sandbox.output(self.app))
        self.window, self.buttons = found
        # Whatever else the launch showed has gone.
        test.assertTrue(wait_for(lambda: not self.others()), self.others())

    def others(self):
        """The program's windows other than the project window."""
        return [window for window in application_windows(self.app.pid) if window != self.window]

    def open_sheet(self, item):
        """Clicks a toolbar item and answers the one window it brings up."""
        self.test.assertEqual(self.others(), [])
        x, y = self.buttons[item]
        click(self.window, x, y)
        shown = wait_for(self.others)
        self.test.assertEqual(len(shown), 1, self.sandbox.output(self.app))
        return shown[0]

    def assert_gone_and_window_works(self, sheet):
        self.test.assertTrue(wait_for(lambda: sheet not in application_windows(self.app.pid)),
                             self.sandbox.output(self.app))
        self.assert_window_works()

    def assert_window_works(self):
        # A click in the editor and a key that moves the caret, then the program still answers:
        # its window takes the focus from the window manager and is still listed.
        click(self.window, 300, 300)
        press_keys(self.window, "Right")
        self.test.assertIsNone(self.app.poll(), self.sandbox.output(self.app))
        self.test.assertTrue(wait_for(lambda: self.window in windows_named("^demo$", self.app.pid)))
        self.test.assertNotIn("AddressSanitizer", self.sandbox.output(self.app))

    def close(self):
        self.sandbox.close(self.app)


def alert_cancel_point(alert):
    """The centre of an alert's second button ("Cancel" in a question): buttons stand in a row
    from the right edge, 90 wide with 12 between and 20 from the edges."""
    width, height = window_size(alert)
    return width - 20 - 90 - 12 - 45, height - 20 - 14


class SheetTests(unittest.TestCase):
    def test_every_sheet_answered_every_way_leaves_a_working_window(self):
        project = SavedProject(self)
        try:
            # The question before sharing: Cancel, Escape and the window manager's close each
            # answer it, and nothing is shared.
            for answer in ("click", "Escape", "close"):
                with self.subTest(sheet="share", answer=answer):
                    alert = project.open_sheet(SHARE)
                    if answer == "click":
                        click(alert, *alert_cancel_point(alert))
                    elif answer == "Escape":
                        press_keys(alert, "Escape")
                    else:
                        close_by_window_manager(alert)
                    project.assert_gone_and_window_works(alert)

            # The import sheet: its Close button (the right one of its bottom bar) and the window
            # manager's close.
            for answer in ("click", "close"):
                with self.subTest(sheet="import", answer=answer):
                    sheet = project.open_sheet(IMPORT)
                    if answer == "click":
                        width, height = window_size(sheet)
                        click(sheet, width - 14 - 45, height - 9 - 13)
                    else:
                        close_by_window_manager(sheet)
                    project.assert_gone_and_window_works(sheet)

            # The save panel of Save As: Escape and the window manager's close.
            for answer in ("Escape", "close"):
                with self.subTest(sheet="save panel", answer=answer):
                    press_keys(project.window, "ctrl+shift+s")
                    shown = wait_for(project.others)
                    self.assertEqual(len(shown), 1, project.sandbox.output(project.app))
                    if answer == "Escape":
                        press_keys(shown[0], "Escape")
                    else:
                        close_by_window_manager(shown[0])
                    project.assert_gone_and_window_works(shown[0])
            self.assertEqual(sorted(os.listdir(project.sandbox.root)).count("demo.vorlen"), 1)
        finally:
            project.close()

    def test_twenty_rounds_of_share_cancel_click(self):
        project = SavedProject(self)
        try:
            for round_number in range(20):
                with self.subTest(round=round_number):
                    alert = project.open_sheet(SHARE)
                    click(alert, *alert_cancel_point(alert))
                    self.assertTrue(wait_for(lambda: alert not in application_windows(project.app.pid)))
                    click(project.window, 300, 300)
                    self.assertIsNone(project.app.poll(), project.sandbox.output(project.app))
            project.assert_window_works()
        finally:
            project.close()


class SavePanelFolderTests(unittest.TestCase):
    """Where the save panel starts, seen through where a name typed into it saves the project."""

    def save_through_panel(self, app, sandbox, window, keys, name):
        before = set(application_windows(app.pid))
        press_keys(window, keys)
        panel = wait_for(lambda: [other for other in application_windows(app.pid) if other not in before])
        self.assertTrue(panel, sandbox.output(app))
        # The name field has the focus with the proposed name selected: typing replaces it.
        press_keys(panel[0], "ctrl+a")
        subprocess.run(["xdotool", "type", "--delay", "20", name], check=True)
        press_keys(panel[0], "Return")

    def test_untitled_starts_in_documents_and_saved_beside_the_project(self):
        sandbox = Sandbox()
        documents = os.path.join(sandbox.root, "Documents")
        os.makedirs(documents)
        with open(os.path.join(sandbox.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "a", encoding="utf-8") as out:
            out.write(f'XDG_DOCUMENTS_DIR="{documents}"\n')
        projects = os.path.join(sandbox.root, "projects")
        os.makedirs(os.path.join(projects, "demo.vorlen"))
        with open(os.path.join(projects, "demo.vorlen", "app.coffee"), "w", encoding="utf-8") as program:
            program.write("layer = new Layer\n")
        app = sandbox.launch()
        try:
            untitled = open_untitled(app)
            self.assertTrue(untitled, sandbox.output(app))
            self.save_through_panel(app, sandbox, untitled[0], "ctrl+s", "First")
            self.assertTrue(wait_for(lambda: os.path.isfile(os.path.join(documents, "First.vorlen", "app.coffee"))),
                            os.listdir(documents))

            # Only the saved project stays open for the second panel.
            first = wait_for(lambda: windows_named("^First$", app.pid))
            self.assertTrue(first, sandbox.output(app))
            press_keys(first[0], "ctrl+w")
            self.assertTrue(wait_for(lambda: not windows_named("^First$", app.pid)))
            second = sandbox.launch(os.path.join(projects, "demo.vorlen"))
            self.assertEqual(second.wait(DEFAULT_BOUND), 0, sandbox.output(second))
            second.log.close()
            saved = wait_for(lambda: windows_named("^demo$", app.pid))
            self.assertTrue(saved, sandbox.output(app))
            self.save_through_panel(app, sandbox, saved[0], "ctrl+shift+s", "Copy")
            self.assertTrue(wait_for(lambda: os.path.isfile(os.path.join(projects, "Copy.vorlen", "app.coffee"))),
                            os.listdir(projects))
        finally:
            sandbox.close(app)


if __name__ == "__main__":
    unittest.main()
