"""A prototype in the running program's preview, used with the pointer: the print panel lies over
the prototype's tab bar and a click on the bar still reaches the bar; the panel's close button
closes it; a click where no layer is reaches the screen's and the canvas's handlers; a vertical drag
on a horizontal row in a vertical feed scrolls the feed. What the preview shows is read from
screenshots of the display."""

import os
import subprocess
import tempfile
import unittest

from app_fixture import Sandbox, application_windows, wait_for, setUpModule, tearDownModule
from screen_pixels import screenshot, near

# A tab bar at the bottom of the screen that turns green when clicked, under a print panel that
# the program fills with lines. Colours are chosen to be found in a screenshot: magenta, and what
# the panel's dark veil makes of magenta and of green.
PROGRAM = """Screen.backgroundColor = "#FFFFFF"
bar = new Layer
\tx: 0, y: Screen.height - 240, width: Screen.width, height: 240
\tbackgroundColor: "#FF00FF"
bar.on Events.Click, -> bar.backgroundColor = "#00FF00"
print "line #{i}" for i in [1..60]
"""


def find(shot, match):
    """The centre of the pixels for which `match(r, g, b)` holds, and how many there are."""
    width, height, data = shot
    xs = ys = count = 0
    for y in range(0, height, 2):
        row = y * width * 3
        for x in range(0, width, 2):
            at = row + x * 3
            if match(data[at], data[at + 1], data[at + 2]):
                xs += x
                ys += y
                count += 1
    return (xs // count, ys // count, count) if count else None


def veiled_magenta(r, g, b):
    return 40 <= r <= 130 and g <= 30 and 40 <= b <= 130 and abs(r - b) <= 12


def veiled_green(r, g, b):
    return r <= 30 and 40 <= g <= 130 and b <= 30


def click(x, y):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True)


def drag(x, y, dx, dy, steps=10):
    """A press, `steps` moves a fiftieth of a second apart, as a hand drags, and a release."""
    command = ["xdotool", "mousemove", "--sync", str(x), str(y), "mousedown", "1"]
    for i in range(1, steps + 1):
        command += ["sleep", "0.02", "mousemove", str(x + dx * i // steps), str(y + dy * i // steps)]
    subprocess.run(command + ["sleep", "0.02", "mouseup", "1"], check=True)


# The screen starts magenta, so that it can be found; a click on it turns it green and the canvas
# around the device blue.
SCREEN_PROGRAM = """Screen.backgroundColor = "#FF00FF"
Screen.on Events.Click, -> Screen.backgroundColor = "#00FF00"
Canvas.on Events.Click, -> Canvas.backgroundColor = "#0000FF"
"""

# A magenta row that scrolls sideways only, in a cyan feed that scrolls up and down.
FEED_PROGRAM = """Screen.backgroundColor = "#FFFFFF"
feed = new ScrollComponent width: Screen.width, height: Screen.height, scrollHorizontal: false
row = new ScrollComponent parent: feed.content, y: 300, width: Screen.width, height: 400, scrollVertical: false
new Layer parent: row.content, width: Screen.width * 3, height: 400, backgroundColor: "#FF00FF"
new Layer parent: feed.content, y: 700, width: Screen.width, height: 3000, backgroundColor: "#00FFFF"
"""


def launch_with(test, sandbox, name, program):
    project = os.path.join(tempfile.mkdtemp(dir=sandbox.root), name)
    os.makedirs(project)
    with open(os.path.join(project, "app.coffee"), "w", encoding="utf-8") as out:
        out.write(program)
    app = sandbox.launch(project)
    test.assertTrue(wait_for(lambda: application_windows(app.pid)), sandbox.output(app))
    return app


class PrototypeInputTests(unittest.TestCase):
    def test_a_click_through_the_print_panel_reaches_the_tab_bar_and_the_panel_closes(self):
        sandbox = Sandbox()
        project = os.path.join(tempfile.mkdtemp(dir=sandbox.root), "Tabs.vorlen")
        os.makedirs(project)
        with open(os.path.join(project, "app.coffee"), "w", encoding="utf-8") as out:
            out.write(PROGRAM)
        app = sandbox.launch(project)
        try:
            self.assertTrue(wait_for(lambda: application_windows(app.pid)), sandbox.output(app))
            # The bar shows under the panel's veil: the panel lies over it.
            under_panel = wait_for(lambda: find(screenshot(), veiled_magenta))
            self.assertTrue(under_panel, "the tab bar under the print panel never showed\n" + sandbox.output(app))
            x, y, _ = under_panel
            click(x, y)
            self.assertTrue(wait_for(lambda: find(screenshot(), veiled_green)), "the click did not reach the tab bar")
            self.assertFalse(find(screenshot(), veiled_magenta))

            # The close button, 44 points square, sits at the panel's top right corner. The veiled
            # bar (240 points high) gives the screen's scale and its right edge; above it, the
            # panel's veil over the white screen reaches up to the panel's top.
            width, height, data = screenshot()

            def pixel(px, py):
                at = (py * width + px) * 3
                return data[at], data[at + 1], data[at + 2]

            column = [py for py in range(height) if veiled_green(*pixel(x, py))]
            row = [px for px in range(width) if veiled_green(*pixel(px, y))]
            top, bottom, right = min(column), max(column), max(row)
            scale = (bottom - top + 1) / 240
            panel_top = top
            while panel_top > 0 and all(value <= 90 for value in pixel(right - 2, panel_top - 1)):
                panel_top -= 1
            click(int(right - 22 * scale), int(panel_top + 22 * scale))
            self.assertTrue(wait_for(lambda: find(screenshot(), lambda r, g, b: r <= 25 and g >= 230 and b <= 25)),
                            "the panel did not close")
        finally:
            sandbox.close(app)


    def test_a_click_where_no_layer_is_reaches_the_screen_and_the_canvas(self):
        sandbox = Sandbox()
        app = launch_with(self, sandbox, "Screen.vorlen", SCREEN_PROGRAM)
        try:
            screen = wait_for(lambda: find(screenshot(), near((255, 0, 255))))
            self.assertTrue(screen, "the magenta screen never showed\n" + sandbox.output(app))
            x, y, _ = screen
            click(x, y)
            self.assertTrue(wait_for(lambda: find(screenshot(), near((0, 255, 0)))), "the screen did not hear the click")
            self.assertTrue(wait_for(lambda: find(screenshot(), near((0, 0, 255)))), "the canvas did not hear the click")
        finally:
            sandbox.close(app)

    def test_a_vertical_drag_on_a_horizontal_row_scrolls_the_feed_around_it(self):
        sandbox = Sandbox()
        app = launch_with(self, sandbox, "Feed.vorlen", FEED_PROGRAM)
        try:
            row = wait_for(lambda: find(screenshot(), near((255, 0, 255))))
            self.assertTrue(row, "the magenta row never showed\n" + sandbox.output(app))
            x, y, _ = row
            drag(x, y, 0, -150)
            # The row goes up with the feed (and partly out of sight); had the row kept the drag,
            # it would stay where it was.
            moved = wait_for(lambda: (lambda now: now is None or now[1] < y - 50)(find(screenshot(), near((255, 0, 255)))))
            self.assertTrue(moved, "the feed did not scroll")
        finally:
            sandbox.close(app)


if __name__ == "__main__":
    unittest.main()
