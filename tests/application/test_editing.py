"""Editing in the running program as on a Linux desktop: GTK's keys for moving and deleting give
the editor's own word steps, Page Up and Page Down move by a page, the Edit and View menus'
accelerators reach the editor (comment, shift, zoom), the find bar searches as you type, Control
shows the action links and a click follows them, the clipboard gets what Copy and the copy icon
offer, an input method's composition is committed as one undoable insert, and the code's colours on
screen follow an edit, even on lines whose text it left alone. Checked through the saved program
file, the user defaults, the clipboard (xclip, unrtf) and screenshots."""

import os
import string
import subprocess
import tempfile
import time
import unittest

from app_fixture import Sandbox, wait_for, setUpModule, tearDownModule
from project_window import EDITOR_WIDTH, click, geometry, keys, make_project, open_project, read, type_text, write
from screen_pixels import find, near, screenshot

VARIABLE = set(string.ascii_letters + string.digits + "_")

FIRST_LINES = ["alpha.beta = gamma_delta(1)", "\tindented.call 'x'"]


def program(lines=500, needles=()):
    text = FIRST_LINES[:]
    for i in range(2, lines):
        text.append(f"item{i} = needle()" if i in needles else f"item{i} = new Layer x: {i}")
    return "\n".join(text) + "\n"


# The editor's word step: one character of any kind, then a run of variable characters.
def word_right(text, caret):
    if caret >= len(text):
        return caret
    count = 1
    while caret + count < len(text) and text[caret + count] in VARIABLE:
        count += 1
    return caret + count


def word_left(text, caret):
    if caret == 0:
        return 0
    count = 1
    while caret - count - 1 >= 0 and text[caret - count - 1] in VARIABLE:
        count += 1
    return caret - count


def line_start(text, index):
    return sum(len(line) + 1 for line in text.split("\n")[:index])


class Project:
    """A saved project in a sandbox, opened by the program, with its window focused and the
    caret in the editor."""

    def __init__(self, test, text, modules=None, prepare=None):
        self.test = test
        # No welcome window over the project: it would take the keys.
        self.sandbox = Sandbox(defaults={"NRDataCollectionDisabled": True, "WelcomeWindowShowOnStartup": False,
                                         "FirstTimeWelcomeWindowCloseOpenDocumentsAndShowYouNew": True})
        # What `prepare` answers, after it has set up the sandbox for the launch.
        self.prepared = prepare(self.sandbox) if prepare else None
        self.folder = make_project(self.sandbox, "Editing.vorlen", text)
        self.file = os.path.join(self.folder, "app.coffee")
        for name, source in (modules or {}).items():
            write(os.path.join(self.folder, "modules", name), source)
        self.app = None
        try:
            # Once the window is drawn and has the focus, a click in the editor gives it the keys.
            self.app, self.project_window = open_project(test, self.sandbox, self.folder)
            self.window = self.project_window.window
            click(*self.project_window.editor_point())
            keys("ctrl+End")
            type_text("~")
            self.saved(lambda t: t == text + "~", "the first typed character")
            keys("BackSpace")
            self.saved(lambda t: t == text, "the first deletion")
            keys("ctrl+Home")
        except BaseException:
            self.close()
            raise

    def click(self, x, y):
        """A click at (x, y) of the window's own area (xdotool's geometry of a framed window may
        include the frame)."""
        subprocess.run(["xdotool", "mousemove", "--sync", "--window", self.window, str(x), str(y), "click", "1"], check=True)

    def saved(self, condition, what):
        """Saves with Control-S until the program file satisfies `condition`; answers its text."""
        keys("ctrl+s")
        text = wait_for(lambda: (lambda t: t if t is not None and condition(t) else None)(read(self.file)))
        self.test.assertIsNotNone(text, f"{what}: the saved program is\n{read(self.file)!r}\n{self.sandbox.output(self.app)}")
        return text

    def close(self):
        self.sandbox.close(*([self.app] if self.app else []))


class EditingTests(unittest.TestCase):
    def test_gtk_keys_give_the_editors_word_steps_line_commands_and_zoom(self):
        original = program()
        project = Project(self, original)
        try:
            def caret_after(presses):
                """The caret's offset after `presses` from the start of the text: a "|" typed
                there is read back from the saved file, then undone."""
                keys("ctrl+Home", *presses)
                type_text("|")
                text = project.saved(lambda t: "|" in t, " ".join(presses))
                keys("ctrl+z")
                project.saved(lambda t: t == original, "undo of the mark")
                return text.index("|"), text

            first = FIRST_LINES[0]
            end_of_first = len(first)
            # The table: keys, and where the Part's moves put the caret in the text.
            cases = [
                (["ctrl+Right"], word_right(original, 0)),
                (["ctrl+Right", "ctrl+Right", "ctrl+Right"], word_right(original, word_right(original, word_right(original, 0)))),
                (["End"], end_of_first),
                (["End", "ctrl+Left"], word_left(original, end_of_first)),
                (["End", "ctrl+Left", "ctrl+Left"], word_left(original, word_left(original, end_of_first))),
                (["Down", "End", "Home"], line_start(original, 1)),
                (["ctrl+End"], len(original)),
                (["ctrl+End", "ctrl+Home"], 0),
            ]
            for presses, expected in cases:
                with self.subTest(keys=presses):
                    self.assertEqual(caret_after(presses)[0], expected)

            # Deleting a word takes what the word step passes over; Shift extends the selection.
            def edited(presses, what, steps):
                """The text after `presses` and a typed "|", undone again in `steps` steps."""
                keys("ctrl+Home", *presses)
                type_text("|")
                text = project.saved(lambda t: "|" in t, what)
                for _ in range(steps):
                    keys("ctrl+z")
                project.saved(lambda t: t == original, "undo of " + what)
                return text

            caret = word_right(original, word_right(original, 0))
            start = word_left(original, caret)
            self.assertEqual(edited(["ctrl+Right", "ctrl+Right", "ctrl+BackSpace"], "Control-Backspace", 2),
                             original[:start] + "|" + original[caret:])
            self.assertEqual(edited(["ctrl+Delete"], "Control-Delete", 2), "|" + original[word_right(original, 0):])
            self.assertEqual(edited(["shift+ctrl+Right", "shift+ctrl+Right"], "Shift-Control-Right", 1), "|" + original[caret:])

            # Shift-Tab and Control-[ shift left, Control-] right, Control-/ toggles the comment.
            second = line_start(original, 1)
            third = line_start(original, 2)
            lines = [
                (["Down", "shift+Tab"], original[:second] + original[second + 1:]),
                (["Down", "Down", "ctrl+bracketright"], original[:third] + "\t" + original[third:]),
                (["Down", "ctrl+bracketleft"], original[:second] + original[second + 1:]),
                (["Down", "Down", "ctrl+slash"], original[:third] + "# " + original[third:]),
            ]
            for presses, expected in lines:
                with self.subTest(keys=presses):
                    keys("ctrl+Home", *presses)
                    project.saved(lambda t, e=expected: t == e, " ".join(presses))
                    keys("ctrl+z")
                    project.saved(lambda t: t == original, "undo of " + " ".join(presses))

            # Page Down moves the caret by a page and Page Up back; Shift selects the page.
            offset, _ = caret_after(["Page_Down"])
            page_line = original[:offset].count("\n")
            self.assertGreater(page_line, 10)
            self.assertEqual(offset, line_start(original, page_line), "the caret keeps its column")
            two_pages = original[:caret_after(["Page_Down", "Page_Down"])[0]].count("\n")
            self.assertLessEqual(abs(two_pages - 2 * page_line), 1)
            back = original[:caret_after(["Page_Down", "Page_Down", "Page_Up"])[0]].count("\n")
            self.assertLessEqual(abs(back - page_line), 1)
            self.assertEqual(edited(["shift+Page_Down"], "Shift-Page Down", 1), "|" + original[line_start(original, page_line):])

            # Zoom: the editor's font size is a user default. Control-plus is typed with Shift on
            # most layouts; Control-= is the same key without it.
            size = lambda: project.sandbox.stored_defaults().get("QKCodeEditorFontSize")
            keys("ctrl+plus")
            self.assertTrue(wait_for(lambda: size() == 13), size())
            keys("ctrl+equal")
            self.assertTrue(wait_for(lambda: size() == 14), size())
            keys("ctrl+minus", "ctrl+minus", "ctrl+minus")
            self.assertTrue(wait_for(lambda: size() == 11), size())
            keys("ctrl+0")
            self.assertTrue(wait_for(lambda: size() == 12), size())
        finally:
            project.close()

    def test_find_bar_searches_as_you_type_steps_replaces_and_hands_back_the_focus(self):
        needles = (3, 4, 250, 490)
        original = program(needles=needles)
        project = Project(self, original)
        match_colour = (0x6B, 0x5A, 0x1E)

        def marked_pixels():
            _, _, data = screenshot()
            pattern = bytes(match_colour)
            return data.count(pattern)

        try:
            keys("ctrl+f")
            type_text("needle")
            # Line 3's match is selected, line 4's marked.
            self.assertTrue(wait_for(lambda: marked_pixels() > 30), "no marked match on the screen")
            keys("Return", "Return")  # line 4, then line 250
            keys("Escape")
            type_text("X")  # the focus is back in the code, over the selected match
            text = project.saved(lambda t: "X()" in t, "typing over the match")
            self.assertEqual(text.split("\n")[250], "item250 = X()")
            self.assertTrue(wait_for(lambda: marked_pixels() == 0), "the marks stayed after the bar closed")

            # Shift-Return goes back; Control-G and Shift-Control-G step with the bar closed.
            keys("ctrl+f", "shift+Return", "Escape")
            type_text("Y")
            text = project.saved(lambda t: "Y()" in t, "Shift-Return")
            self.assertEqual(text.split("\n")[4], "item4 = Y()")
            keys("ctrl+g")
            type_text("Z")
            text = project.saved(lambda t: "Z()" in t, "Control-G")
            self.assertEqual(text.split("\n")[490], "item490 = Z()")
            keys("shift+ctrl+g", "shift+ctrl+g")
            type_text("W")
            text = project.saved(lambda t: "W()" in t, "Shift-Control-G")
            self.assertEqual(text.split("\n")[3], "item3 = W()")
            before = text

            # Replace All (Alt-Return in the replace field) is one edit, and one undo.
            keys("ctrl+f", "ctrl+a")
            type_text("Layer")
            keys("Tab")
            type_text("Widget")
            keys("alt+Return", "Escape")
            replaced = project.saved(lambda t: "Widget" in t, "Replace All")
            self.assertNotIn("Layer", replaced)
            self.assertEqual(replaced, before.replace("Layer", "Widget"))
            keys("ctrl+z")
            project.saved(lambda t: t == before, "undo of Replace All")
        finally:
            project.close()

    def test_control_shows_the_module_link_and_a_click_opens_the_module(self):
        project = Project(self, 'foo = require "foo"\n\nlayer = new Layer\n', modules={"foo.coffee": "exports.x = 1\n"},
                          prepare=lambda sandbox: sandbox.record_desktop_opens())
        opened = project.prepared
        try:
            x0, y0, width, height = geometry(project.window)
            keys("ctrl+End")  # the caret away from the first line
            subprocess.run(["xdotool", "mousemove", "--sync", str(x0 + 5), str(y0 + height - 5)], check=True)

            def editor_pixels():
                w, h, data = screenshot()
                rows = {}
                for y in range(y0, min(h, y0 + height // 3)):
                    row = data[(y * w + x0) * 3:(y * w + x0 + width // 3) * 3]
                    rows[y] = row
                return rows

            def changed_rows(before, after):
                """Rows that changed over a run of pixels, as (y, changed columns); the caret, a thin
                upright bar, changes too, but never over a run."""
                rows = []
                for y, row in after.items():
                    changed = [i // 3 for i in range(0, len(row), 3) if row[i:i + 3] != before[y][i:i + 3]]
                    if len(changed) >= 12:
                        rows.append((y, changed))
                return rows

            def settled_pixels():
                """The editor once two looks half a second apart agree: a program slowed by a loaded
                machine may still be drawing the Control of the "ctrl+End" above, underline and all."""
                last = editor_pixels()
                for _ in range(120):
                    time.sleep(0.5)
                    now = editor_pixels()
                    if not changed_rows(last, now):
                        break
                    last = now
                return now

            found = None
            # Control is pressed again (after its release and a look at the editor without it) when
            # no underline comes: the first look may have caught an underline of the "ctrl+End".
            for attempt in range(3):
                if attempt:
                    project.project_window.activate()
                before = settled_pixels()
                subprocess.run(["xdotool", "keydown", "ctrl"], check=True)
                try:
                    # The underline appears: the changed row with the longest run.
                    def underline():
                        rows = changed_rows(before, editor_pixels())
                        return max(rows, key=lambda row: len(row[1])) if rows else None
                    found = wait_for(underline, bound=30)
                    if found:
                        y, columns = found
                        subprocess.run(["xdotool", "mousemove", "--sync", str(x0 + (min(columns) + max(columns)) // 2), str(y - 5), "click", "1"],
                                       check=True)
                finally:
                    subprocess.run(["xdotool", "keyup", "ctrl"], check=True)
                if found:
                    break
            self.assertTrue(found, "no underline while Control is held")
            self.assertTrue(wait_for(lambda: "modules/foo.coffee" in (read(opened) or "")),
                            f"{read(opened)!r}\n{project.sandbox.output(project.app)}")
            self.assertEqual(read(project.file), 'foo = require "foo"\n\nlayer = new Layer\n')
        finally:
            project.close()

    def test_the_clipboard_gets_plain_text_from_copy_and_coloured_rich_text_from_the_copy_icon(self):
        project = Project(self, 'layer = new Layer\n\tbackgroundColor: "red"\n')
        clip = lambda target: subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", target], capture_output=True, check=False)
        try:
            keys("ctrl+Home", "shift+Down", "shift+End")
            keys("ctrl+c")
            self.assertTrue(wait_for(lambda: clip("UTF8_STRING").stdout == b'layer = new Layer\n\tbackgroundColor: "red"'),
                            clip("UTF8_STRING").stdout)
            targets = clip("TARGETS").stdout.decode()
            self.assertNotIn("rtf", targets.lower(), "the editor offers plain text only")

            # The status bar's copy icon, 20 points square, 76 points from the pane's left edge at
            # the window's bottom: the whole program as rich text in the colours shown.
            _, _, _, height = geometry(project.window)
            project.click(86, height - 12)
            rtf = wait_for(lambda: (lambda r: r.stdout if r.returncode == 0 and r.stdout else None)(clip("text/rtf")))
            self.assertTrue(rtf, clip("TARGETS").stdout)
            with tempfile.NamedTemporaryFile(suffix=".rtf") as file:
                file.write(rtf)
                file.flush()
                html = subprocess.run(["unrtf", "--html", file.name], capture_output=True, text=True, check=True).stdout
                text = subprocess.run(["unrtf", "--text", file.name], capture_output=True, text=True, check=True).stdout
            self.assertIn("#9ee556", html.lower())
            self.assertIn("#ffc22c", html.lower())
            self.assertIn("backgroundColor", text)
            self.assertIn('"red"', text)
        finally:
            project.close()

    def test_an_input_method_composition_is_committed_as_one_undoable_insert(self):
        # GTK's own input method composes a character from its code after Control-Shift-U.
        project = Project(self, "x = 1\n", prepare=lambda sandbox: sandbox.env.update(GTK_IM_MODULE="gtk-im-context-simple"))
        try:
            keys("End")
            type_text("23")
            keys("ctrl+shift+u", "4", "e", "2", "d", "space")
            text = project.saved(lambda t: "\u4e2d" in t, "the committed character")
            self.assertEqual(text, "x = 123\u4e2d\n")
            keys("ctrl+z")
            project.saved(lambda t: t == "x = 123\n", "undo of the commit")
        finally:
            project.close()

    def test_the_colours_on_screen_follow_an_edit_that_makes_a_block_comment_and_its_removal(self):
        # A string on the second line, nothing else green: "###" typed before the first line
        # opens a block comment that the last line closes, so the string's line turns grey though
        # its own text did not change; deleting the signs gives it its green again.
        string_green = near((0x9E, 0xE5, 0x56), 24)
        text = 'x = 1\ngreeting = "hello world, hello again"\n###\n'
        project = Project(self, text)
        try:
            first_lines = (project.project_window.x, project.project_window.content_top, EDITOR_WIDTH, 60)

            def green_shown():
                return find(screenshot(), string_green, first_lines, step=1)

            self.assertTrue(wait_for(green_shown), "the string is not drawn green")
            keys("ctrl+Home")
            type_text("###")
            project.saved(lambda t: t == "###" + text, "the block comment's signs")
            self.assertTrue(wait_for(lambda: green_shown() is None), "the string inside the block comment is still green")
            keys("BackSpace", "BackSpace", "BackSpace")
            project.saved(lambda t: t == text, "the signs deleted")
            self.assertTrue(wait_for(green_shown), "the string is not green again once the block comment is gone")
        finally:
            project.close()

if __name__ == "__main__":
    unittest.main()
