"""Design import as a user meets it: two layered Photoshop documents (written by the import tests'
psdwriter.py: groups four deep, clipping onto a group and onto a hidden and a half-transparent base,
a group mask, soft layer masks, multiply and screen layers, names shared by several layers and a
layer named __proto__), each chosen with "Choose…" in the same import sheet and imported with Run.
The preview then shows each document's own composite (psdcomposite.py, independent of the
exporter) in every pixel, to within the web engine's own rounding (TOLERANCE), except where layers
show that the preview cannot draw as the design does, which the export names in its log."""

import base64
import json
import os
import subprocess
import tempfile
import unittest

from app_fixture import Sandbox, application_windows, press_keys, wait_for, windows_named, setUpModule, tearDownModule
from project_window import TOOLBAR_GREY
from test_sheets import IMPORT
from x_image import display_pixels, imported

SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, with psd-tools, numpy and PIL
IMPORT_TESTS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "import"))
# The screen's colour where a design is transparent: no document uses it.
SCREEN = (0, 255, 255)
# Within 1 % of 255, and one level more: WebKitGTK's software compositor rounds down when it
# premultiplies an image's colours and when it blends, so a pixel where two translucent layers
# stack comes out up to three levels darker than the exact composite (a few dozen pixels of the
# layout document do; the exporter's own images add up to the composite within one level).
TOLERANCE = 3
# The program: a cyan screen, and only the newest import shown (each import puts its line at the
# top of the code, so an earlier import's layers are made after, over the newer ones).
PROGRAM = """Screen.backgroundColor = "#00FFFF"
imports = (value for value in [psd2 ? null, psd1 ? null, psd ? null] when value)
for older in imports[1..]
  for own name, layer of older when layer instanceof Layer and not layer.parent
    layer.visible = false
"""
# Where the Photoshop row's buttons are in the sheet: the third row stands at y 118, its buttons
# 28 high from y 15 within it; Choose… at x 248, Run at x 330, both 76 wide.
CHOOSE = (286, 118 + 29)
RUN = (368, 118 + 29)
PHOTOSHOP_ROW = (0, 118, 420, 58)


def click(window, x, y):
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"], check=True)


def toolbar_buttons(window):
    """The centres of the toolbar's items from left to right, in window coordinates: found on the
    row of the toolbar's grey that crosses the most items (items are told apart by a gap of at
    least three grey pixels); the code in the editor below never counts."""
    shot = imported(window)
    if shot is None:
        return []
    width, height, pixels = shot
    rows = []
    for y in range(min(height, 160)):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        if tuple(row[6:9]) != TOOLBAR_GREY:
            continue
        items, start, last = [], None, None
        for x in range(width):
            if tuple(row[x * 3:x * 3 + 3]) != TOOLBAR_GREY:
                if start is None:
                    start = x
                last = x
            elif start is not None and x - last >= 3:
                items.append((start, last))
                start = None
        if len(items) >= 10:
            rows.append((y, items))
    if not rows:
        return []
    # The middle one of the rows that cross the most items runs through the items' faces.
    most = max(len(items) for _, items in rows)
    faces = [(y, items) for y, items in rows if len(items) == most]
    y, items = faces[len(faces) // 2]
    return [((first + end) // 2, y) for first, end in items]


def region(shot, box):
    """The bytes of a rectangle (x, y, width, height) of a (width, height, RGB bytes) shot."""
    width, _, data = shot
    x, y, w, h = box
    return b"".join(data[(row * width + x) * 3:(row * width + x + w) * 3] for row in range(y, y + h))


class Reference:
    """A document's composite over the screen's colour, from psdcomposite.py."""

    def __init__(self, name, folder):
        out = os.path.join(folder, name + ".json")
        subprocess.run([SYSTEM_PYTHON, os.path.join(IMPORT_TESTS, "psdcomposite.py"), name, ",".join(map(str, SCREEN)), out],
                       check=True, env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
        with open(out, encoding="utf-8") as text:
            data = json.load(text)
        self.width, self.height = data["width"], data["height"]
        self.rgb = base64.b64decode(data["rgb"])
        self.not_drawn = base64.b64decode(data["notDrawn"])
        self.not_drawable = data["notDrawable"]

    def mismatches(self, shot, origin):
        """The pixels of the design on the display (its top left at `origin`) that differ from the
        composite by more than TOLERANCE, outside the layers the preview cannot draw:
        (x, y, seen, wanted)."""
        width, height, data = shot
        found = []
        for y in range(self.height):
            for x in range(self.width):
                at = y * self.width + x
                if self.not_drawn[at]:
                    continue
                sx, sy = origin[0] + x, origin[1] + y
                if sx >= width or sy >= height:
                    found.append((x, y, None, None))
                    continue
                seen = data[(sy * width + sx) * 3:(sy * width + sx) * 3 + 3]
                wanted = self.rgb[at * 3:at * 3 + 3]
                if any(abs(a - b) > TOLERANCE for a, b in zip(seen, wanted)):
                    found.append((x, y, tuple(seen), tuple(wanted)))
        return found

    def excluded(self):
        return sum(self.not_drawn)


def screen_origin(shot, area):
    """The preview screen's top left: the leftmost and topmost pixels of its colour in `area`."""
    width, _, data = shot
    left = top = None
    x0, y0, w, h = area
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            at = (y * width + x) * 3
            if data[at] == SCREEN[0] and data[at + 1] == SCREEN[1] and data[at + 2] == SCREEN[2]:
                left = x if left is None else min(left, x)
                top = y if top is None else min(top, y)
    return (left, top) if left is not None else None


class DesignImportTests(unittest.TestCase):
    def setUp(self):
        self.sandbox = Sandbox()
        self.app = None
        designs = os.path.join(self.sandbox.root, "designs")
        os.makedirs(designs)
        self.documents = {}
        for name, file_name in (("layout", "Layout.psd"), ("blends", "Blends.psd")):
            path = os.path.join(designs, file_name)
            subprocess.run([SYSTEM_PYTHON, os.path.join(IMPORT_TESTS, "psdwriter.py"), "--document", name, path], check=True,
                           env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
            self.documents[name] = (path, Reference(name, self.sandbox.root))
        self.project = os.path.join(tempfile.mkdtemp(dir=self.sandbox.root), "Designs.vorlen")
        os.makedirs(os.path.join(self.project, "vorlen"))
        with open(os.path.join(self.project, "app.coffee"), "w", encoding="utf-8") as out:
            out.write(PROGRAM)
        # No device frame: the screen is the preview, at its own size and scale.
        with open(os.path.join(self.project, "vorlen", "config.json"), "w", encoding="utf-8") as out:
            json.dump({"deviceType": "fullscreen"}, out)

    def tearDown(self):
        if self.app is not None:
            self.sandbox.close(self.app)
        else:
            self.sandbox.close()

    def output(self):
        return self.sandbox.output(self.app)

    def others(self):
        return [window for window in application_windows(self.app.pid) if window != self.window]

    def import_document(self, path):
        """Opens the import sheet from the toolbar, chooses `path` and runs the import; answers
        once the sheet has closed on its success."""
        self.assertEqual(self.others(), [])
        x, y = self.buttons[IMPORT]
        click(self.window, x, y)
        shown = wait_for(self.others)
        self.assertEqual(len(shown), 1, self.output())
        sheet = shown[0]
        # The row as it stands, to see the choice arrive in it.
        before = wait_for(lambda: imported(sheet))
        self.assertIsNotNone(before)
        width = before[0]
        row = region(before, PHOTOSHOP_ROW)

        # The row finds its exporter on a worker thread when the sheet opens, and offers Choose…
        # once it has: a click before that does nothing, so the button is clicked until the file
        # chooser comes.
        def chooser_shown():
            def chooser_window():
                return [window for window in self.others() if window != sheet]
            if not chooser_window():
                click(sheet, *CHOOSE)
            return wait_for(chooser_window, bound=10)
        chooser = wait_for(chooser_shown)
        self.assertTrue(chooser, "Choose… showed no file chooser\n" + self.output())
        # The path goes into the chooser's location field (Control-L shows it and selects what it
        # holds) and Return chooses the file. A chooser still setting itself up can lose keys, so
        # the path is typed again until the chooser has gone.
        def chosen():
            if chooser[0] in application_windows(self.app.pid):
                press_keys(chooser[0], "ctrl+l")
                subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "20", path], check=True)
                subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], check=True)
            return wait_for(lambda: chooser[0] not in application_windows(self.app.pid), bound=15)
        self.assertTrue(wait_for(chosen), "the file chooser stayed")
        # The row names the chosen document (and its Run button is enabled).
        changed = wait_for(lambda: (lambda shot: shot is not None and shot[0] == width and region(shot, PHOTOSHOP_ROW) != row)(imported(sheet)))
        self.assertTrue(changed, "the row did not take the chosen document\n" + self.output())

        click(sheet, *RUN)
        self.assertTrue(wait_for(lambda: sheet not in application_windows(self.app.pid), bound=600),
                        "the import did not end with the sheet closed\n" + self.output())
        self.assertEqual(self.others(), [], "an alert came up\n" + self.output())

    def assert_preview_shows(self, reference, name):
        """Waits until the preview shows the document's composite; fails with the pixels that differ."""
        x, y, w, h = self.preview_area()
        last = {}

        def matches():
            shot = display_pixels()
            origin = screen_origin(shot, (x, y, w, h))
            if origin is None:
                last["error"] = "no screen colour in the preview"
                return False
            wrong = reference.mismatches(shot, origin)
            last["error"] = "%d pixels off by more than %d levels, first: %s" % (len(wrong), TOLERANCE, wrong[:8])
            return not wrong
        self.assertTrue(wait_for(matches, bound=300), "%s: %s\n%s" % (name, last.get("error"), self.output()))

    def preview_area(self):
        # The preview is right of the editor (520 points wide at the window's opening size) and
        # the layer panel, whose dark grey never matches the screen's colour.
        result = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.window], capture_output=True, text=True, check=True)
        values = dict(line.split("=", 1) for line in result.stdout.split() if "=" in line)
        left, top, width, height = (int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))
        return left + 520, top, width - 520, height

    def test_two_documents_chosen_in_one_sheet_import_and_show_their_composites(self):
        subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
        self.app = self.sandbox.launch(self.project)

        def project_window():
            for window in windows_named("^Designs$", self.app.pid):
                buttons = toolbar_buttons(window)
                if len(buttons) > IMPORT:
                    return window, buttons
            return None
        found = wait_for(project_window)
        self.assertTrue(found, self.output())
        self.window, self.buttons = found
        self.assertTrue(wait_for(lambda: not self.others()), self.others())

        for name, folder in (("layout", "Layout@1x"), ("blends", "Blends@1x")):
            with self.subTest(document=name):
                path, reference = self.documents[name]
                self.import_document(path)
                self.assertTrue(os.path.isfile(os.path.join(self.project, "imported", folder, "layers.json")))
                self.assert_preview_shows(reference, name)
                # Every layer the preview cannot draw is named in the log's record of the export.
                records = [json.loads(line[len("info: "):]) for line in self.output().splitlines()
                           if line.startswith("info: {") and "notDrawable" in line]
                named = [entry["name"] for entry in records[-1]["notDrawable"]] if reference.not_drawable else []
                self.assertEqual(sorted(named), sorted(reference.not_drawable))
                self.assertGreater(reference.width * reference.height - reference.excluded(), reference.width * reference.height // 2)
        self.assertNotIn("AddressSanitizer", self.output())


if __name__ == "__main__":
    unittest.main()
