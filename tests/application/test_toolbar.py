"""The project window's toolbar as a user sees it: a pull-down button (Mirror, Plugins) keeps its
own look while its menu is open."""

import subprocess
import unittest

from app_fixture import application_windows, wait_for, setUpModule, tearDownModule
from test_sheets import SavedProject, click, screenshot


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


class ToolbarTests(unittest.TestCase):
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
