"""The project window on the display, as the application tests find their way in it: a saved
project made for the test and opened by the program, where the toolbar, editor, layer panel and
preview lie, and the keys and clicks a user gives."""

import json
import os
import subprocess
import tempfile

from app_fixture import end_program, wait_for, windows_named
from screen_pixels import pixel, screenshot

TOOLBAR_GREY = (0xEC, 0xEC, 0xEC)
TOOLBAR_HEIGHT = 36
# The window's split at its opening size: the editor, the layer panel, then the preview.
EDITOR_WIDTH = 520
LEFT_WIDTH = 720


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def read(path):
    try:
        with open(path, encoding="utf-8") as text:
            return text.read()
    except OSError:
        return None


def make_project(sandbox, name, program, settings=None):
    """A saved project folder holding `program`; the application completes it from its template."""
    project = os.path.join(tempfile.mkdtemp(dir=sandbox.root), name)
    write(os.path.join(project, "app.coffee"), program)
    if settings is not None:
        write(os.path.join(project, "vorlen", "config.json"), json.dumps(settings))
    return project


def geometry(window):
    result = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True, check=False)
    values = dict(line.split("=", 1) for line in result.stdout.split() if "=" in line)
    try:
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])
    except (KeyError, ValueError):
        return None


class ProjectWindow:
    """The project window on the display: where its toolbar, editor, layer panel and preview are."""

    def __init__(self, window):
        self.window = window
        self.x, self.y, self.width, self.height = geometry(window)
        # The toolbar's grey begins below the menu bar, once the window is drawn.
        def toolbar_top():
            shot = screenshot()
            for top in range(max(0, self.y - 60), self.y + 200):
                if pixel(shot, self.x + 3, top) == TOOLBAR_GREY:
                    return top
            return None
        top = wait_for(toolbar_top)
        assert top is not None, "no toolbar in the project window"
        self.toolbar_top = top
        self.content_top = top + TOOLBAR_HEIGHT

    def toolbar_point(self, x):
        return self.x + x, self.toolbar_top + TOOLBAR_HEIGHT // 2

    def editor_point(self):
        return self.x + EDITOR_WIDTH // 2, self.content_top + 120

    def panel_area(self):
        return (self.x + EDITOR_WIDTH + 4, self.content_top + 4, LEFT_WIDTH - EDITOR_WIDTH - 8, self.height - (self.content_top - self.y) - 40)

    def preview_area(self):
        return (self.x + LEFT_WIDTH + 2, self.content_top + 2, self.width - LEFT_WIDTH - 4, self.height - (self.content_top - self.y) - 4)

    def activate(self):
        return wait_for(lambda: subprocess.run(["xdotool", "windowactivate", "--sync", self.window], capture_output=True,
                                               check=False).returncode == 0)


def click(x, y):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True)


def keys(*names):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *names], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "20", text], check=True)


# The text colour of a row of the layer panel.
def panel_row_text(r, g, b):
    return 185 <= r <= 215 and 185 <= g <= 215 and 190 <= b <= 220


def open_project(test, sandbox, project):
    app = sandbox.launch(project)
    # Ended when the test ends even if it fails here, before the caller's `finally` closes the
    # sandbox, so that it does not run on beside the module's next tests.
    test.addCleanup(end_program, app)
    name = os.path.splitext(os.path.basename(project))[0]
    found = wait_for(lambda: windows_named(f"^{name}$", app.pid))
    test.assertTrue(found, sandbox.output(app))
    window = ProjectWindow(found[0])
    test.assertTrue(window.activate())
    return app, window
