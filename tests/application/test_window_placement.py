"""Where the program's secondary windows come up, as a user sees them on the screen: the about
window centred over the project window the user works in, the documentation window inside the
screen, and the editor settings pop-over inside the project window, showing whether live refresh
is on."""

import json
import os
import subprocess
import unittest

from app_fixture import press_keys, root_size, wait_for, setUpModule, tearDownModule
from test_sheets import SavedProject, click, screenshot


def geometry(window):
    """The window's place and size on the screen (x, y, width, height), or None."""
    result = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True, check=False)
    values = dict(line.split("=", 1) for line in result.stdout.split() if "=" in line)
    try:
        return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))
    except (KeyError, ValueError):
        return None


def program_windows(pid):
    """Every visible window of the process with a class, borderless pop-overs included."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--class", "."],
                            capture_output=True, text=True, check=False)
    return set(result.stdout.split())


def centre(rect):
    x, y, width, height = rect
    return x + width / 2, y + height / 2


def inside(inner, outer, slack=2):
    """Whether `inner` lies within `outer`; xdotool and the toolkit may disagree by a pixel about
    where a framed window begins."""
    ix, iy, iw, ih = inner
    ox, oy, ow, oh = outer
    return ox - slack <= ix and oy - slack <= iy and ix + iw <= ox + ow + slack and iy + ih <= oy + oh + slack


def new_window(project, before, show):
    """Does `show` and answers the one window of the program it brought up."""
    show()
    shown = wait_for(lambda: program_windows(project.app.pid) - before)
    project.test.assertEqual(len(shown), 1, project.sandbox.output(project.app))
    window = shown.pop()
    project.test.assertTrue(wait_for(lambda: geometry(window)))
    return window


def blue_pixels(shot):
    """How many pixels of a window's picture are the check box's blue (on)."""
    _, _, pixels = shot
    return sum(1 for i in range(0, len(pixels), 3)
               if abs(pixels[i] - 0x35) < 24 and abs(pixels[i + 1] - 0x84) < 24 and abs(pixels[i + 2] - 0xE4) < 24)


# The editor's settings button, in the status bar along the bottom of the editor: its centre, from
# the project window's bottom-left corner.
SETTINGS_BUTTON = (62, 12)
# The "Live refresh" check box of the pop-over, from its top-left corner.
LIVE_REFRESH_BOX = (20, 22)


class PlacementTests(unittest.TestCase):
    def test_the_about_window_comes_up_centred_over_the_project_window(self):
        project = SavedProject(self)
        try:
            own = geometry(project.window)
            # About is the Help menu's last item.
            about = new_window(project, program_windows(project.app.pid), lambda: (
                press_keys(project.window, "F10"),
                subprocess.run(["xdotool", "key", "--delay", "100", "Left", "Up", "Return"], check=True)))
            (ax, ay), (px, py) = centre(geometry(about)), centre(own)
            # The project window's picture holds its menu bar, which the centring leaves out.
            self.assertLess(abs(ax - px), 30, (geometry(about), own))
            self.assertLess(abs(ay - py), 30, (geometry(about), own))
        finally:
            project.close()

    def test_the_documentation_window_comes_up_inside_the_screen(self):
        project = SavedProject(self)
        try:
            # Docs is the toolbar's third item from the end.
            x, y = project.buttons[-3]
            docs = new_window(project, program_windows(project.app.pid), lambda: click(project.window, x, y))
            width, height = root_size()
            self.assertTrue(inside(geometry(docs), (0, 0, width, height)), geometry(docs))
            # The window manager's title bar above it is on the screen too.
            self.assertGreaterEqual(geometry(docs)[1], 20, geometry(docs))
        finally:
            project.close()

    def test_the_editor_settings_pop_over_shows_inside_the_window_and_whether_live_refresh_is_on(self):
        project = SavedProject(self)
        settings = os.path.join(project.folder, "vorlen", "config.json")

        def stored_delay():
            try:
                with open(settings, encoding="utf-8") as stored:
                    return json.load(stored).get("updateDelay")
            except (OSError, ValueError):
                return None
        try:
            own = geometry(project.window)
            before = program_windows(project.app.pid)
            _, _, _, height = own
            expected = None
            states = []
            for step in ("first", "second"):
                with self.subTest(step=step):
                    pop_over = new_window(project, before, lambda: click(project.window, SETTINGS_BUTTON[0], height - SETTINGS_BUTTON[1]))
                    self.assertTrue(inside(geometry(pop_over), own), (geometry(pop_over), own))
                    # The box shows the state: on a second showing, the one the first click left.
                    is_on = lambda: blue_pixels(screenshot(pop_over)) > 20
                    if expected is not None:
                        self.assertTrue(wait_for(lambda: is_on() == expected))
                    was_on = is_on()
                    # A click on the check box turns live refresh over: the box shows it at once
                    # and the project's settings keep it.
                    click(pop_over, *LIVE_REFRESH_BOX)
                    self.assertTrue(wait_for(lambda: is_on() != was_on))
                    self.assertTrue(wait_for(lambda: stored_delay() is not None and (stored_delay() > 0) != was_on), stored_delay())
                    expected = not was_on
                    states.append(expected)
                    # Escape closes it; the next click shows it again.
                    subprocess.run(["xdotool", "key", "Escape"], check=True)
                    self.assertTrue(wait_for(lambda: pop_over not in program_windows(project.app.pid)))
            self.assertEqual(sorted(states), [False, True])
        finally:
            project.close()


if __name__ == "__main__":
    unittest.main()
