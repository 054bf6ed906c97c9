"""The project window's toolbar as a user sees it: every item shows a glyph of its own and names
itself in a tool tip; a pull-down button (Mirror, Plugins) keeps its own look while its menu is
open."""

import subprocess
import unittest

from app_fixture import application_windows, wait_for, setUpModule, tearDownModule
from test_sheets import SavedProject, click, screenshot, toolbar_items


def crop(shot, left, top, width, height):
    full_width, _, pixels = shot
    return b"".join(pixels[(y * full_width + left) * 3:(y * full_width + left + width) * 3] for y in range(top, top + height))


def open_menus(pid):
    """The pop-up menu windows of the program (override-redirect windows that xdotool lists
    without a window manager's frame)."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--class", "."],
                            capture_output=True, text=True, check=False)
    return [window for window in result.stdout.split() if window not in application_windows(pid)]


MIRROR, PLUGINS = 2, 4
# Refresh, Open in Browser, Mirror, Address, Plugins, Device, Scale, Rotate, Hand, Full Screen,
# Import, Share, Docs, Console and Server Log.
ITEM_COUNT = 15
OPEN_IN_BROWSER, HAND = 1, 8


def dark_pixels(shot, left, top, width, height):
    """How many pixels of the rectangle are drawn in a glyph's dark grey or darker."""
    piece = crop(shot, left, top, width, height)
    return sum(1 for i in range(0, len(piece), 3) if max(piece[i:i + 3]) < 0x50)


def tool_tips():
    """The geometries (x, y, width, height) of the program's pop-up windows shown, which bypass the
    window manager, as the toolkit's tool tips do."""
    result = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, check=False)
    found = []
    for line in result.stdout.splitlines():
        words = line.split()
        if not words or not words[0].startswith("0x") or '"vorlen-davuve":' not in line:
            continue
        info = subprocess.run(["xwininfo", "-id", words[0]], capture_output=True, text=True, check=False).stdout
        if "Override Redirect State: yes" not in info or "Map State: IsViewable" not in info:
            continue
        values = dict(item.strip().split(":", 1) for item in info.splitlines() if ":" in item)
        geometry = tuple(int(values[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        if geometry[2] > 1 and geometry[3] > 1:
            found.append(geometry)
    return found


class ToolbarTests(unittest.TestCase):
    def test_every_item_shows_its_own_glyph_and_names_itself_in_a_tool_tip(self):
        project = SavedProject(self)
        try:
            y, items = toolbar_items(project.window)
            self.assertEqual(len(items), ITEM_COUNT)
            shot = screenshot(project.window)
            faces = []
            for index, (first, last) in enumerate(items):
                with self.subTest(item=index):
                    # The glyph is 16 points tall, centred on the item's middle row.
                    self.assertGreater(dark_pixels(shot, first, y - 8, last - first + 1, 16), 15)
                    faces.append(crop(shot, first, y - 8, last - first + 1, 16))
            self.assertEqual(len(set(faces)), ITEM_COUNT, "two items look the same")

            # Resting on an item shows its tool tip, a window of the program beside the pointer,
            # as wide as the item's name: "Open in Browser" is wider than "Hand".
            widths = {}
            for item in (OPEN_IN_BROWSER, HAND):
                subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
                self.assertTrue(wait_for(lambda: not tool_tips()))
                x, y = project.buttons[item]
                subprocess.run(["xdotool", "mousemove", "--window", project.window, str(x), str(y)], check=True)
                subprocess.run(["xdotool", "mousemove_relative", "1", "0"], check=True)
                tips = wait_for(lambda: tool_tips())
                self.assertEqual(len(tips), 1, project.sandbox.output(project.app))
                widths[item] = tips[0][2]
            self.assertGreater(widths[OPEN_IN_BROWSER], widths[HAND] + 30)
            subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
        finally:
            project.close()

    def test_a_pull_down_keeps_its_title_while_its_menu_is_open(self):
        project = SavedProject(self)
        try:
            for item in (MIRROR, PLUGINS):
                with self.subTest(item=item):
                    x, y = project.buttons[item]
                    # The button's face: 30 pixels on either side of its centre, its full height.
                    face = lambda: crop(screenshot(project.window), x - 30, y - 10, 60, 20)
                    before = face()
                    menus_before = open_menus(project.app.pid)
                    click(project.window, x, y)
                    self.assertTrue(wait_for(lambda: len(open_menus(project.app.pid)) > len(menus_before)),
                                    project.sandbox.output(project.app))
                    # Down moves the highlight into the menu: the face stays as it was.
                    subprocess.run(["xdotool", "key", "Down", "Down"], check=True)
                    self.assertEqual(face(), before)
                    subprocess.run(["xdotool", "key", "Escape"], check=True)
                    self.assertTrue(wait_for(lambda: len(open_menus(project.app.pid)) == len(menus_before)))
                    self.assertEqual(face(), before)
        finally:
            project.close()


if __name__ == "__main__":
    unittest.main()
