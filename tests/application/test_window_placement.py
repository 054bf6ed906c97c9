"""Where the program's secondary windows come up, as a user sees them on the screen: the about
window centred over the project window the user works in, and the documentation window inside the
screen."""

import subprocess
import unittest

from app_fixture import press_keys, root_size, wait_for, setUpModule, tearDownModule
from test_sheets import SavedProject, click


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


def inside(inner, outer):
    ix, iy, iw, ih = inner
    ox, oy, ow, oh = outer
    return ox <= ix and oy <= iy and ix + iw <= ox + ow and iy + ih <= oy + oh


def new_window(project, before, show):
    """Does `show` and answers the one window of the program it brought up."""
    show()
    shown = wait_for(lambda: program_windows(project.app.pid) - before)
    project.test.assertEqual(len(shown), 1, project.sandbox.output(project.app))
    window = shown.pop()
    project.test.assertTrue(wait_for(lambda: geometry(window)))
    return window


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


if __name__ == "__main__":
    unittest.main()
