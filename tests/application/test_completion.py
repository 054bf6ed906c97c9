"""Completion and the documentation window in the running program, typed as a user types: with no
pause between the keys, into a realistic program. Behind an option key's colon the words of the
code are offered; where a layer is expected a layer ranks before a number; a dot typed before the
compile has caught up never offers another expression's members, and once the compile lands the
open pop-up offers the layer's; the documentation's search for a member shows its heading, its
description and its example, and a search for a type shows the type's own section. Checked
through the saved program (an offer is chosen with Return), the pop-up window on the display, and
the text the user selects in the documentation (the X primary selection)."""

import json
import os
import re
import subprocess
import unittest

from app_fixture import Sandbox, application_windows, wait_for, window_size, setUpModule, tearDownModule
from project_window import ProjectWindow, panel_row_text
from screen_pixels import find, near, screenshot
from test_sheets import screenshot as window_pixels
from test_unsaved_changes import Running, click, click_into_editor, make_project, press_keys, toolbar_buttons

# The lines of the program where the test types: a blank line before the loop, and one before a
# number's assignment (so that right after the dot, the last compile has a number where the typed
# text stands).
PROGRAM_LINES = [
    "# Cards that come forward when tapped",
    'colorA = new Color "#28AFFA"',
    "colorB = colorA.darken 20",
    "alpha = 0.8",
    "",
    "layer = new Layer",
    "  width: 300",
    "  height: 200",
    "  opacity: alpha",
    "  backgroundColor: colorB",
    "",
    "alphaLayer = new Layer",
    "  y: 240",
    "  width: 300",
    "  height: 200",
    "",
    "b = new Layer",
    "  width: 120",
    "  height: 80",
    "",  # BEFORE_LOOP
    "for i in [0...3]",
    "  card = new Layer",
    "    parent: alphaLayer",
    "    x: i * 20",
    "    y: i * 10",
    "  card.onTap ->",
    "    @bringToFront()",
    "    @animate",
    "      properties:",
    "        scale: 1.1",
    "      time: 0.3",
    "",  # BEFORE_NUMBER
    "count = 5",
    "total = count * 2",
]
PROGRAM = "\n".join(PROGRAM_LINES) + "\n"
BEFORE_LOOP = PROGRAM_LINES.index("for i in [0...3]") - 1
BEFORE_NUMBER = PROGRAM_LINES.index("count = 5") - 1

# The current match of the documentation's search, and the background of its examples.
CURRENT_MATCH = (0xFF, 0xB4, 0x00)
EXAMPLE_BACKGROUND = (0xF5, 0xF5, 0xF7)
PAGE_TEXT = (0x1D, 0x1D, 0x1F)
# The colour of a layer's type in the pop-up's selected row.
LAYER_TYPE = (0x6B, 0xC5, 0xEE)


def reference(name):
    with open(os.path.join(os.environ["VORLEN_RESOURCES"], "reference", f"{name}.json"), encoding="utf-8") as data:
        return json.load(data)


def type_fast(text):
    """Types as fast as a user's fingers can: no pause for the program to catch up."""
    subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "5", text], check=True)


def keys(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *names], check=True)


def pop_ups():
    """The completion pop-up windows shown on the display."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Completions$"], capture_output=True,
                            text=True, check=False)
    return result.stdout.split()


def lists_typed_offers(pop_up):
    """Whether the pop-up's list shows offers with a type: their type stands right-aligned at the
    list's right edge, where the words of the code (offered without one) leave the row empty."""
    shot = window_pixels(pop_up)
    if shot is None:
        return False
    width, height, _ = shot
    # The right fifth of the list, below the first row's top; the background is the colour at
    # its left edge.
    area = (width * 4 // 5, 2, width // 5 - 4, min(height, 8 * 24) - 4)
    background = shot[2][(area[1] * width + area[0]) * 3:(area[1] * width + area[0]) * 3 + 3]
    differs = lambda r, g, b: max(abs(r - background[0]), abs(g - background[1]), abs(b - background[2])) > 40
    return find(shot, differs, area) is not None


def selected_offer_is_a_layer(pop_up):
    """Whether the selected offer (the first, as the pop-up opens) is typed as a layer: only the
    selected row shows its type in the type's colour."""
    shot = window_pixels(pop_up)
    return bool(shot) and find(shot, near(LAYER_TYPE, 24), (shot[0] // 2, 0, shot[0] // 2, shot[1])) is not None


def primary_selection():
    result = subprocess.run(["xclip", "-o", "-selection", "primary"], capture_output=True, text=True, check=False)
    return result.stdout if result.returncode == 0 else ""


class Editor:
    """The project window of a saved project opened by the program, its first compile landed."""

    def __init__(self, test):
        self.test = test
        # No welcome window over the project: it would hide the layer panel and take the keys.
        self.sandbox = Sandbox(defaults={"NRDataCollectionDisabled": True, "WelcomeWindowShowOnStartup": False,
                                         "FirstTimeWelcomeWindowCloseOpenDocumentsAndShowYouNew": True})
        self.project = make_project(self.sandbox, "Cards", PROGRAM)
        self.file = os.path.join(self.project, "app.coffee")
        self.run = Running(test, self.sandbox, self.project)
        self.window = self.run.window("Cards")
        # The first compile has landed once the layer panel lists the program's layers; what the
        # tests type comes before the compiles of their own edits.
        shown = ProjectWindow(self.window)
        test.assertTrue(shown.activate(), "the project window never took the focus")
        panel = shown.panel_area()
        test.assertTrue(wait_for(lambda: find(screenshot(), panel_row_text, panel)), "no layers listed\n" + self.output())
        click_into_editor(self.window)

    def output(self):
        return self.run.output()

    def go_to_line_end(self, line):
        press_keys(self.window, "ctrl+Home")
        keys(*["Down"] * line, "End")

    def saved_lines(self, condition, what):
        """Saves until the program file's lines satisfy `condition`; answers them."""
        def saved():
            keys("ctrl+s")
            try:
                with open(self.file, encoding="utf-8") as text:
                    lines = text.read().split("\n")
            except OSError:
                return None
            return lines if condition(lines) else None
        lines = wait_for(saved, step=0.5)
        with open(self.file, encoding="utf-8") as text:
            self.test.assertIsNotNone(lines, f"{what}: the saved program is\n{text.read()}\n{self.output()}")
        return lines

    def open_pop_up(self, typed):
        """Types `typed` without pauses and waits for the pop-up."""
        type_fast(typed)
        shown = wait_for(pop_ups)
        self.test.assertTrue(shown, f"no pop-up after typing {typed!r}\n{self.output()}")
        return shown[0]

    def choose(self, line, downs=0):
        """Chooses the offer `downs` rows below the top with Return, waits for the pop-up to go and
        answers the saved text of `line`."""
        keys(*["Down"] * downs, "Return")
        self.test.assertTrue(wait_for(lambda: not pop_ups()), "the pop-up stayed after Return")
        before = PROGRAM_LINES[line + 1] if line + 1 < len(PROGRAM_LINES) else None
        lines = self.saved_lines(lambda lines: len(lines) > line + 1 and lines[line + 1] == before and lines[line] != "",
                                 f"the choice on line {line + 1}")
        return lines[line]

    def close(self):
        self.sandbox.close(self.run.app)


class CompletionTests(unittest.TestCase):
    def test_typed_without_pauses_the_pop_up_offers_the_codes_words_layers_first_and_no_stale_members(self):
        editor = Editor(self)
        try:
            layer_members = set(reference("Layer")["members"])
            number_members = set(reference("Number")["members"])

            # A dot typed mid-program: the last compile has the number "count" where "layer."
            # now stands. Whatever the pop-up lists first, before or after the compile, is no
            # number's member; once the compile lands the open pop-up lists typed offers, the
            # layer's members.
            editor.go_to_line_end(BEFORE_NUMBER)
            pop_up = editor.open_pop_up("layer.")
            self.assertTrue(wait_for(lambda: pop_up in pop_ups() and lists_typed_offers(pop_up)),
                            "the open pop-up never listed the layer's members\n" + editor.output())
            # Behind a dot nothing is chosen until Down picks the first offer.
            chosen = editor.choose(BEFORE_NUMBER, downs=1)
            self.assertTrue(chosen.startswith("layer."), chosen)
            member = chosen[len("layer."):]
            self.assertNotIn(member, number_members)
            self.assertIn(member, layer_members)

            # Where a layer is expected, the layer "alphaLayer" ranks before the number "alpha".
            # Typed before the compile, nothing is expected yet; once the compile lands the open
            # pop-up is asked again and its first offer, selected, shows the layer's colour.
            editor.go_to_line_end(BEFORE_LOOP)
            pop_up = editor.open_pop_up("b.parent = al")
            self.assertTrue(wait_for(lambda: pop_up in pop_ups() and selected_offer_is_a_layer(pop_up)),
                            "the first offer never became a layer\n" + editor.output())
            self.assertEqual(editor.choose(BEFORE_LOOP), "b.parent = alphaLayer")

            # Behind an option key's colon in a new layer's options, the words of the code are
            # offered: the pop-up opens on "co", and narrowed to "col" (where the language's words
            # drop out) its first offer is the program's "colorA", before the constructor "Color".
            # The list may be asked again while it is open, when the compile lands, so the offer
            # is picked by the typed letters rather than by its place in a longer list.
            keys("ctrl+End")
            type_fast("logo = new Layer")
            keys("Escape", "Return", "Tab")
            editor.open_pop_up("backgroundColor: co")
            type_fast("l")
            line = len(PROGRAM_LINES) + 1
            keys("Return")
            self.assertTrue(wait_for(lambda: not pop_ups()), "the pop-up stayed after Return")
            chosen = editor.saved_lines(lambda lines: len(lines) > line and re.fullmatch(r"\s*backgroundColor: (?!col?$)\S+", lines[line]),
                                        "the offer for \"col\"")[line]
            self.assertEqual(chosen.strip(), "backgroundColor: colorA")
        finally:
            editor.close()

    def search_documentation(self, editor, query):
        """Opens the documentation from the toolbar and searches it for `query` as a user does:
        answers the documentation window and where its current match shows in it."""
        before = application_windows(editor.run.app.pid)
        controls = wait_for(lambda: toolbar_buttons(editor.window))
        # The toolbar ends with Docs, Console and Server Log.
        click(editor.window, *controls[-3])
        # The new window that is as large as a page (a tool tip of the button may come as well).
        shown = wait_for(lambda: [window for window in application_windows(editor.run.app.pid)
                                  if window not in before and min(window_size(window) or (0, 0)) >= 300])
        self.assertTrue(shown, "no documentation window\n" + editor.output())
        docs = shown[0]
        # The page is searched once it shows: its text, dark on white, below the search bar.
        self.assertTrue(wait_for(lambda: (lambda shot: shot and find(shot, near(PAGE_TEXT, 24), (0, 80, shot[0], shot[1] - 80)))(
            window_pixels(docs))), "the documentation page never showed\n" + editor.output())
        # The search field has the keys; Return searches.
        press_keys(docs, "ctrl+a")
        type_fast(query)
        keys("Return")
        current = wait_for(lambda: (lambda shot: shot and find(shot, near(CURRENT_MATCH, 8)))(window_pixels(docs)))
        self.assertTrue(current, "no current match shown\n" + editor.output())
        x, y, _ = current
        return docs, x, y

    def assert_heading_description_and_example(self, docs, x, y, heading, entry):
        """The current match's line is `heading` (a triple click there selects it), and below it, on
        the page as shown, `entry`'s description and example follow (a Shift-click on the example
        extends the selection over the description to the example's first line)."""
        subprocess.run(["xdotool", "mousemove", "--window", docs, str(x), str(y), "click", "--repeat", "3",
                        "--delay", "80", "1"], check=True)
        self.assertTrue(wait_for(lambda: primary_selection().strip() == heading), repr(primary_selection()))
        shot = window_pixels(docs)
        width, height, _ = shot
        example = find(shot, near(EXAMPLE_BACKGROUND, 2), (0, y, width, min(height - y, 240)))
        self.assertTrue(example, "no example below the heading")
        subprocess.run(["xdotool", "mousemove", "--window", docs, str(width // 2), str(example[1]), "keydown", "shift",
                        "click", "1", "keyup", "shift"], check=True)
        expected = [entry["description"], entry["example"].split("\n")[0]]
        self.assertTrue(wait_for(lambda: all(" ".join(part.split()) in " ".join(primary_selection().split())
                                             for part in expected)), repr(primary_selection()))

    def test_the_documentations_search_for_a_member_shows_its_heading_description_and_example(self):
        editor = Editor(self)
        try:
            docs, x, y = self.search_documentation(editor, "animate")
            self.assert_heading_description_and_example(docs, x, y, "Layer.animate", reference("Layer")["members"]["animate"])
        finally:
            editor.close()

    def test_the_documentations_search_for_a_type_shows_the_types_section(self):
        editor = Editor(self)
        try:
            # "Layer" also names a member ("AnimationOptions.layer"); the search shows the type's
            # own heading, description and example.
            docs, x, y = self.search_documentation(editor, "Layer")
            self.assert_heading_description_and_example(docs, x, y, "Layer", reference("Layer"))
        finally:
            editor.close()

if __name__ == "__main__":
    unittest.main()
