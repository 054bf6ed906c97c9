"""Unsaved changes in the running program: typing marks the project window's title as edited and an
undo back to the saved text clears it; Quit, Control-W and the window manager's close button ask
whether to save (Cancel keeps the program and the text, Don't Save throws the edit away, Save writes
"app.coffee" byte for byte); Control-W closes the documentation or server log window that has the
focus, not the project behind it; a terminating signal asks the same question, and a second one
while the question is up ends the program with the text kept on disk, as one does while an alert
waits for its answer; a folder that is not a project is refused with an alert and left untouched,
and Open Recent on a project folder that is gone gets the alert File ▸ Open gives."""

import glob
import os
import signal
import subprocess
import time
import unittest
import urllib.parse

from app_fixture import (DEFAULT_BOUND, Sandbox, application_windows, end_program, is_alive, menus_shown, press_keys,
                         wait_for, setUpModule, tearDownModule)

EDITED = "\u2022 "
SAVED_TEXT = "layer = new Layer\n"


def window_title(window):
    result = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, check=False)
    return result.stdout.decode("utf-8", "replace").rstrip("\n") if result.returncode == 0 else None


def window_geometry(window):
    result = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True, check=False)
    values = dict(line.split("=", 1) for line in result.stdout.split() if "=" in line)
    return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))


def click(window, x, y):
    press_keys(window, "shift")  # activates the window first
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"], check=True)


def type_text(window, text):
    press_keys(window, "shift")
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)


def click_into_editor(window):
    """Puts the caret in the editor pane, the left part of the window below the toolbar."""
    click(window, 200, 300)


def read_bytes(path):
    with open(path, "rb") as data:
        return data.read()


def make_project(sandbox, name, text=SAVED_TEXT):
    project = os.path.join(sandbox.root, f"{name}.vorlen")
    os.makedirs(project)
    with open(os.path.join(project, "app.coffee"), "w", encoding="utf-8") as program:
        program.write(text)
    return project


# The buttons of the unsaved-changes question from its window's right edge: the first (Save) at
# the right, the others leftward, 90 pixels wide with 12 between them, 20 from the edges, 28 high.
QUESTION_BUTTONS = {"Save": 0, "Cancel": 1, "Don't Save": 2}
ALERT_WIDTH = 420


class Running:
    """The application launched with `arguments`, with helpers to find its windows and answer its
    unsaved-changes question."""

    def __init__(self, test, sandbox, *arguments):
        self.test = test
        self.sandbox = sandbox
        self.app = sandbox.launch(*arguments)
        # Ended when the test ends even if it fails before its sandbox is closed, so that it does not
        # run on beside the module's next tests.
        test.addCleanup(end_program, self.app)

    def output(self):
        return self.sandbox.output(self.app)

    def window(self, name):
        # Titles are compared here rather than by xdotool's pattern, which does not take the mark.
        found = wait_for(lambda: [window for window in application_windows(self.app.pid)
                                  if window_title(window) in (name, EDITED + name)])
        self.test.assertTrue(found, f"no window {name}\n" + self.output())
        # Clicks and keys go to the window once it shows its content.
        self.test.assertTrue(wait_for(lambda: toolbar_buttons(found[0])), "the window shows nothing\n" + self.output())
        return found[0]

    def wait_title(self, window, title):
        self.test.assertTrue(wait_for(lambda: window_title(window) == title),
                             f"title {window_title(window)!r}, not {title!r}\n"
                             + subprocess.run(["xprop", "-id", window], capture_output=True, text=True, check=False).stdout + self.output())

    def question(self, known):
        """The window of the question that appeared besides the `known` windows."""
        found = wait_for(lambda: [window for window in application_windows(self.app.pid) if window not in known])
        self.test.assertTrue(found, "no question was asked\n" + self.output())
        return found[0]

    def answer(self, question, button):
        width, height = window_geometry(question)
        x = width - 20 - 45 - QUESTION_BUTTONS[button] * 102
        click(question, x, height - 20 - 14)
        self.test.assertTrue(wait_for(lambda: question not in application_windows(self.app.pid) or not is_alive(self.app.pid)),
                             "the question stayed\n" + self.output())


class UnsavedChangesTests(unittest.TestCase):
    def test_typing_undo_and_redo_drive_the_edited_mark_and_saving_clears_it(self):
        sandbox = Sandbox()
        project = make_project(sandbox, "Demo")
        run = Running(self, sandbox, project)
        try:
            window = run.window("Demo")
            run.wait_title(window, "Demo")
            click_into_editor(window)
            type_text(window, "7")
            run.wait_title(window, EDITED + "Demo")
            press_keys(window, "ctrl+z")
            run.wait_title(window, "Demo")
            press_keys(window, "ctrl+shift+z")
            run.wait_title(window, EDITED + "Demo")
            # Saving makes it clean; an undo past the save point is an edit again.
            press_keys(window, "ctrl+s")
            run.wait_title(window, "Demo")
            saved = read_bytes(os.path.join(project, "app.coffee"))
            self.assertNotEqual(saved, SAVED_TEXT.encode())
            press_keys(window, "ctrl+z")
            run.wait_title(window, EDITED + "Demo")
            press_keys(window, "ctrl+shift+z")
            run.wait_title(window, "Demo")
            # A clean project quits without a question.
            press_keys(window, "ctrl+q")
            self.assertEqual(run.app.wait(DEFAULT_BOUND), 0, run.output())
            self.assertEqual(read_bytes(os.path.join(project, "app.coffee")), saved)
        finally:
            sandbox.close(run.app)

    def test_quit_asks_and_cancel_keeps_the_text_save_writes_it_and_dont_save_throws_it_away(self):
        sandbox = Sandbox()
        project = make_project(sandbox, "Demo")
        program = os.path.join(project, "app.coffee")
        run = Running(self, sandbox, project)
        try:
            window = run.window("Demo")
            click_into_editor(window)
            press_keys(window, "ctrl+a")
            type_text(window, "# kept 1")
            run.wait_title(window, EDITED + "Demo")
            press_keys(window, "ctrl+q")
            run.answer(run.question([window]), "Cancel")
            self.assertIsNone(run.app.poll())
            run.wait_title(window, EDITED + "Demo")
            self.assertEqual(read_bytes(program), SAVED_TEXT.encode())
            # Asked again, Save writes what the editor holds, and the program ends.
            press_keys(window, "ctrl+q")
            run.answer(run.question([window]), "Save")
            self.assertEqual(run.app.wait(DEFAULT_BOUND), 0, run.output())
            self.assertEqual(read_bytes(program), b"# kept 1")
        finally:
            sandbox.close(run.app)

        sandbox = Sandbox()
        run = Running(self, sandbox, make_project(sandbox, "Other"))
        try:
            window = run.window("Other")
            click_into_editor(window)
            type_text(window, "9")
            run.wait_title(window, EDITED + "Other")
            press_keys(window, "ctrl+q")
            run.answer(run.question([window]), "Don't Save")
            self.assertEqual(run.app.wait(DEFAULT_BOUND), 0, run.output())
            self.assertEqual(read_bytes(os.path.join(sandbox.root, "Other.vorlen", "app.coffee")), SAVED_TEXT.encode())
        finally:
            sandbox.close(run.app)

    def test_control_w_and_the_close_button_ask_before_closing_the_project_window(self):
        ways = {
            "Control-W": lambda window: press_keys(window, "ctrl+w"),
            "close button": lambda window: subprocess.run(["wmctrl", "-i", "-c", window], check=True),
        }
        for way, close in ways.items():
            with self.subTest(way=way):
                sandbox = Sandbox()
                project = make_project(sandbox, "Demo")
                program = os.path.join(project, "app.coffee")
                run = Running(self, sandbox, project)
                try:
                    window = run.window("Demo")
                    click_into_editor(window)
                    press_keys(window, "ctrl+a")
                    type_text(window, "# kept 2")
                    run.wait_title(window, EDITED + "Demo")
                    close(window)
                    run.answer(run.question([window]), "Cancel")
                    run.wait_title(window, EDITED + "Demo")
                    self.assertIn(window, application_windows(run.app.pid))
                    close(window)
                    run.answer(run.question([window]), "Save")
                    self.assertTrue(wait_for(lambda: window not in application_windows(run.app.pid)), run.output())
                    self.assertEqual(read_bytes(program), b"# kept 2")
                    self.assertIsNone(run.app.poll())

                    # Opened again (handed over by a second launch), edited, and closed without saving.
                    second = sandbox.launch(project)
                    self.assertEqual(second.wait(DEFAULT_BOUND), 0)
                    second.log.close()
                    window = run.window("Demo")
                    click_into_editor(window)
                    type_text(window, "3")
                    run.wait_title(window, EDITED + "Demo")
                    close(window)
                    run.answer(run.question([window]), "Don't Save")
                    self.assertTrue(wait_for(lambda: window not in application_windows(run.app.pid)), run.output())
                    self.assertEqual(read_bytes(program), b"# kept 2")
                    self.assertIsNone(run.app.poll())
                finally:
                    sandbox.close(run.app)


TOOLBAR_BACKGROUND = "ECECEC"


def pixels(window, geometry):
    """The colours of a rectangle of the window ("WxH+X+Y"), as six hex digits, row by row."""
    result = subprocess.run(["import-im6.q16", "-window", window, "-crop", geometry, "-depth", "8", "txt:-"],
                            capture_output=True, text=True, check=False)
    return [word[1:].upper() for word in result.stdout.split() if word.startswith("#") and len(word) == 7]


def toolbar_buttons(window):
    """The centres of the toolbar's controls, left to right, found on the screen: the toolbar is
    the strip of its own grey below the menu bar, and its controls are what interrupts that grey
    along its middle row."""
    column = pixels(window, "1x120+3+0")
    if TOOLBAR_BACKGROUND not in column:
        return []
    y = column.index(TOOLBAR_BACKGROUND) + 18
    width, _ = window_geometry(window)
    row = pixels(window, f"{width}x1+0+{y}")
    controls, start = [], None
    for x, colour in enumerate(row + [TOOLBAR_BACKGROUND]):
        if colour != TOOLBAR_BACKGROUND and start is None:
            start = x
        elif colour == TOOLBAR_BACKGROUND and start is not None:
            controls.append(((start + x) // 2, y))
            start = None
    return controls


class WindowScopedCommandTests(unittest.TestCase):
    def test_control_w_closes_the_documentation_server_log_or_about_window_and_leaves_the_project(self):
        sandbox = Sandbox()
        project = make_project(sandbox, "Demo")
        run = Running(self, sandbox, project)
        try:
            window = run.window("Demo")
            def toolbar_button(from_the_end):
                def press():
                    controls = wait_for(lambda: toolbar_buttons(window))
                    self.assertGreater(len(controls), 3, run.output())
                    click(window, *controls[-from_the_end])
                return press

            # The toolbar ends with Docs, Console and Server Log; About is the Help menu's last item.
            ways = {
                "documentation": toolbar_button(3),
                "server log": toolbar_button(1),
                "about": lambda: (press_keys(window, "F10"),
                                  subprocess.run(["xdotool", "key", "--delay", "100", "Left", "Up", "Return"], check=True)),
            }
            for name, show in ways.items():
                with self.subTest(window=name):
                    before = application_windows(run.app.pid)
                    show()
                    opened = wait_for(lambda: [other for other in application_windows(run.app.pid) if other not in before])
                    self.assertTrue(opened, f"no {name} window\n" + run.output())
                    press_keys(opened[0], "ctrl+w")
                    self.assertTrue(wait_for(lambda: opened[0] not in application_windows(run.app.pid)), run.output())
                    self.assertIn(window, application_windows(run.app.pid))
                    self.assertIsNone(run.app.poll())
            press_keys(window, "ctrl+q")
            self.assertEqual(run.app.wait(DEFAULT_BOUND), 0, run.output())
        finally:
            sandbox.close(run.app)


    def test_control_q_quits_from_the_welcome_windows_sign_up_screen(self):
        sandbox = Sandbox()
        run = Running(self, sandbox)
        try:
            # A first launch shows the welcome window on its sign-up screen, with no project open.
            welcome = wait_for(lambda: application_windows(run.app.pid))
            self.assertTrue(welcome, run.output())
            press_keys(welcome[0], "ctrl+q")
            self.assertEqual(run.app.wait(DEFAULT_BOUND), 0, run.output())
        finally:
            sandbox.close(run.app)


class SignalTests(unittest.TestCase):
    def test_a_signal_asks_first_and_a_second_one_keeps_the_edits_on_disk(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=signal.Signals(number).name):
                sandbox = Sandbox()
                project = make_project(sandbox, "Kept")
                run = Running(self, sandbox, project)
                try:
                    saved_window = run.window("Kept")
                    click_into_editor(saved_window)
                    press_keys(saved_window, "ctrl+a")
                    type_text(saved_window, "# saved one")
                    run.wait_title(saved_window, EDITED + "Kept")
                    press_keys(saved_window, "ctrl+n")
                    untitled = run.window("Untitled")
                    click_into_editor(untitled)
                    press_keys(untitled, "ctrl+a")
                    type_text(untitled, "# untitled one")
                    run.wait_title(untitled, EDITED + "Untitled")

                    run.app.send_signal(number)
                    run.question([saved_window, untitled])
                    self.assertIsNone(run.app.poll())
                    run.app.send_signal(number)
                    self.assertEqual(run.app.wait(DEFAULT_BOUND), 0, run.output())

                    # The saved project's file is as it was; its text is this launch's backup.
                    self.assertEqual(read_bytes(os.path.join(project, "app.coffee")), SAVED_TEXT.encode())
                    backups = glob.glob(os.path.join(project, "vorlen", "backups", "backup-*.coffee"))
                    self.assertEqual([read_bytes(path) for path in backups], [b"# saved one"], run.output())
                    # The untitled project moved, with its text, to the unsaved projects folder.
                    kept = glob.glob(os.path.join(sandbox.env["XDG_DATA_HOME"], "Vorlen Davuve", "Unsaved Projects", "*.vorlen"))
                    self.assertEqual(len(kept), 1, run.output())
                    self.assertEqual(read_bytes(os.path.join(kept[0], "app.coffee")), b"# untitled one")
                    self.assertIn(kept[0], run.output())
                    self.assertIn(backups[0], run.output())
                    self.assertEqual(sandbox.projects_in_temporary_folder(), [])
                finally:
                    sandbox.close(run.app)

    def test_a_signal_while_an_alert_waits_for_its_answer_ends_the_program(self):
        # The alert that a project folder is missing runs a loop of its own until it is answered.
        sandbox = Sandbox()
        run = Running(self, sandbox, os.path.join(sandbox.root, "Gone.vorlen"))
        try:
            alert = wait_for(lambda: [window for window in application_windows(run.app.pid) if window_geometry(window)[0] == ALERT_WIDTH])
            self.assertTrue(alert, run.output())
            run.app.send_signal(signal.SIGTERM)
            self.assertEqual(run.app.wait(DEFAULT_BOUND), 0, run.output())
        finally:
            sandbox.close(run.app)


class OpenTests(unittest.TestCase):
    def test_a_folder_that_is_not_a_project_gets_an_alert_and_stays_untouched(self):
        sandbox = Sandbox()
        documents = os.path.join(sandbox.root, "Documents")
        os.makedirs(documents)
        with open(os.path.join(documents, "letter.txt"), "w", encoding="utf-8") as letter:
            letter.write("Dear reader\n")
        run = Running(self, sandbox, documents)
        try:
            # The alert is the window of an alert's width (the welcome window may show as well).
            alert = wait_for(lambda: [window for window in application_windows(run.app.pid) if window_geometry(window)[0] == ALERT_WIDTH])
            self.assertTrue(alert, run.output())
            self.assertFalse([window for window in application_windows(run.app.pid) if "Documents" in (window_title(window) or "")])
            self.assertEqual(sorted(os.listdir(documents)), ["letter.txt"])
            press_keys(alert[0], "Return")
            # The welcome window is what is left.
            self.assertTrue(wait_for(lambda: application_windows(run.app.pid) and alert[0] not in application_windows(run.app.pid)),
                            run.output())
            self.assertEqual(sorted(os.listdir(documents)), ["letter.txt"])
            self.assertIsNone(run.app.poll())
        finally:
            sandbox.close(run.app)

    def test_open_recent_on_a_removed_project_folder_gets_the_alert_of_file_open(self):
        from test_welcome import recently_used, stamp
        sandbox = Sandbox(defaults={"NRDataCollectionDisabled": True, "WelcomeWindowShowOnStartup": False,
                                    "FirstTimeWelcomeWindowCloseOpenDocumentsAndShowYouNew": True})
        gone = os.path.join(sandbox.root, "Gone.vorlen")
        # The desktop's recently used files list a project whose folder has been removed since.
        recent = os.path.join(sandbox.env["XDG_DATA_HOME"], "recently-used.xbel")
        with open(recent, "w", encoding="utf-8") as out:
            out.write(recently_used([(gone, stamp(time.time() - 60))]))
        project = make_project(sandbox, "Here")
        run = Running(self, sandbox, project)
        try:
            window = run.window("Here")
            # File ▸ Open Recent from the keyboard: F10 opens the File menu, Down selects its first
            # item, and the third is Open Recent, whose list Right opens at its first entry (the
            # project just opened); the second entry is the removed one.
            press_keys(window, "F10")
            self.assertTrue(wait_for(lambda: menus_shown(run.app.pid)), "F10 opened no menu\n" + run.output())
            subprocess.run(["xdotool", "key", "Down", "Down", "Down", "Right"], check=True)
            self.assertTrue(wait_for(lambda: len(menus_shown(run.app.pid)) >= 2), "no Open Recent list\n" + run.output())
            subprocess.run(["xdotool", "key", "Down", "Return"], check=True)
            alert = wait_for(lambda: [shown for shown in application_windows(run.app.pid) if window_geometry(shown)[0] == ALERT_WIDTH])
            self.assertTrue(alert, "no alert\n" + run.output())
            self.assertIn(f"Could not open {gone}", run.output())
            self.assertFalse(os.path.exists(gone))
            # The desktop's list is left as it was: the removed project is still in it.
            with open(recent, encoding="utf-8") as listed:
                self.assertIn(urllib.parse.quote(gone), listed.read())
            press_keys(alert[0], "Return")
            self.assertTrue(wait_for(lambda: alert[0] not in application_windows(run.app.pid)), run.output())
            self.assertIn(window, application_windows(run.app.pid))
            self.assertIsNone(run.app.poll())
        finally:
            sandbox.close(run.app)


if __name__ == "__main__":
    unittest.main()
