"""Work kept at a forced end, named at the next open, in the running program: with an unsaved edit a
terminating signal asks whether to save, and a second one ends the program with the edit in the
launch's backup; the next launch opens the project with an alert over its window, whose second
button asks the desktop to show the backup (a stand-in for xdg-open records the folder it was
given, as no file manager answers on the test's session bus); the launch after that says nothing
of the same backup. A project saved after its last backup opens without a word. Checked through
files, the program's log, window lists and the preview on the display."""

import glob
import os
import signal
import time
import unittest

from app_fixture import DEFAULT_BOUND, Sandbox, application_windows, is_alive, press_keys, wait_for, setUpModule, tearDownModule
from project_window import ProjectWindow
from screen_pixels import find, near, screenshot
from test_unsaved_changes import (ALERT_WIDTH, EDITED, Running, click, click_into_editor, read_bytes, type_text,
                                  window_geometry)

# A program whose preview shows a colour found nowhere else on the display.
PROGRAM = 'layer = new Layer\n  width: 600\n  height: 600\n  backgroundColor: "#1E90A0"\n'
LAYER = (0x1E, 0x90, 0xA0)
# No welcome window over the project.
DEFAULTS = {"NRDataCollectionDisabled": True, "WelcomeWindowShowOnStartup": False,
            "FirstTimeWelcomeWindowCloseOpenDocumentsAndShowYouNew": True}


def make_project(sandbox, name):
    project = os.path.join(sandbox.root, f"{name}.vorlen")
    os.makedirs(project)
    with open(os.path.join(project, "app.coffee"), "w", encoding="utf-8") as program:
        program.write(PROGRAM)
    return project


def alerts(run):
    """The program's alerts on the display: its windows of an alert's width."""
    return [window for window in application_windows(run.app.pid) if window_geometry(window)[0] == ALERT_WIDTH]


class KeptBackupTests(unittest.TestCase):
    def open_project(self, sandbox, project):
        """Launches the program on the project and answers it with its project window, once the
        preview runs the program (well after the checks made when the project opens)."""
        run = Running(self, sandbox, project)
        window = run.window("Kept")
        preview = ProjectWindow(window).preview_area()
        self.assertTrue(wait_for(lambda: find(screenshot(), near(LAYER), preview)), "the preview never ran the program\n" + run.output())
        return run, window

    def quit(self, run):
        run.app.send_signal(signal.SIGTERM)
        self.assertEqual(run.app.wait(DEFAULT_BOUND), 0, run.output())

    def test_the_open_after_a_forced_end_names_the_backup_once_and_shows_it(self):
        sandbox = Sandbox(defaults=DEFAULTS)
        opened_log = sandbox.record_desktop_opens()
        project = make_project(sandbox, "Kept")
        runs = []
        try:
            # A forced end: an edit, a signal that asks, a second one that ends the program.
            run, window = self.open_project(sandbox, project)
            runs.append(run)
            click_into_editor(window)
            press_keys(window, "ctrl+End")
            type_text(window, "\n# typed before the end")
            run.wait_title(window, EDITED + "Kept")
            run.app.send_signal(signal.SIGTERM)
            run.question([window])
            run.app.send_signal(signal.SIGTERM)
            self.assertEqual(run.app.wait(DEFAULT_BOUND), 0, run.output())
            self.assertEqual(read_bytes(os.path.join(project, "app.coffee")), PROGRAM.encode())
            backups = glob.glob(os.path.join(project, "vorlen", "backups", "backup-*.coffee"))
            self.assertEqual(len(backups), 1, run.output())
            self.assertTrue(read_bytes(backups[0]).endswith(b"# typed before the end"))

            # The next launch: the alert, over the project window, names the backup.
            run, window = Running(self, sandbox, project), None
            runs.append(run)
            alert = wait_for(lambda: alerts(run))
            self.assertTrue(alert, "no alert at the open\n" + run.output())
            self.assertIn(f"was kept in {backups[0]}", run.output())
            # Its second button, left of OK (90 wide, 20 from the right edge, 12 between them).
            width, height = window_geometry(alert[0])
            click(alert[0], width - 20 - 90 - 12 - 20, height - 20 - 14)
            self.assertTrue(wait_for(lambda: not alerts(run)), "the alert stayed\n" + run.output())
            shown = wait_for(lambda: os.path.exists(opened_log) and read_bytes(opened_log))
            self.assertEqual(shown, (os.path.dirname(backups[0]) + "\n").encode(), run.output())
            self.assertEqual(read_bytes(backups[0])[-22:], b"# typed before the end")
            self.quit(run)

            # The launch after it says nothing more of that backup.
            run, window = self.open_project(sandbox, project)
            runs.append(run)
            self.assertEqual(alerts(run), [])
            self.assertNotIn("was kept in", run.output())
            self.quit(run)
        finally:
            sandbox.close(*[r.app for r in runs])

    def test_a_project_saved_after_its_last_backup_opens_without_a_word(self):
        sandbox = Sandbox(defaults=DEFAULTS)
        project = make_project(sandbox, "Kept")
        # The backup of an earlier launch, then a save of other text.
        backups = os.path.join(project, "vorlen", "backups")
        os.makedirs(backups)
        backup = os.path.join(backups, f"backup-{int(time.time()) - 600}.coffee")
        with open(backup, "w", encoding="utf-8") as out:
            out.write("# an older program\n")
        os.utime(backup, (time.time() - 600, time.time() - 600))
        run = None
        try:
            run, _ = self.open_project(sandbox, project)
            self.assertEqual(alerts(run), [])
            self.assertNotIn("was kept in", run.output())
            self.assertTrue(is_alive(run.app.pid))
        finally:
            sandbox.close(*([run.app] if run else []))


if __name__ == "__main__":
    unittest.main()
