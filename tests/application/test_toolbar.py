"""The project window's toolbar as a user sees it: every item shows a glyph of its own and names
itself in a tool tip; a pull-down button (Mirror, Plugins) keeps its own look while its menu is
open; the mirror address, shown by the Address item and copied from its
pop-over or by the Mirror menu's Copy Link, is the address under which the preview server serves
the project to other machines (checked through the clipboard with xclip and a request to it);
Full Screen shows the preview on the whole screen, and Escape puts it back in its pane at its
size (checked through the window manager's state and screenshots)."""

import re
import os
import subprocess
import unittest
import urllib.request

from app_fixture import application_windows, program_windows, root_size, wait_for, windows_named, setUpModule, tearDownModule
from project_window import geometry
from screen_pixels import find, near
from test_project_window import LOGGING_SERVER, read_text
from test_sheets import SavedProject, click, screenshot, toolbar_items


def crop(shot, left, top, width, height):
    full_width, _, pixels = shot
    return b"".join(pixels[(y * full_width + left) * 3:(y * full_width + left + width) * 3] for y in range(top, top + height))


def open_menus(pid):
    """The pop-up menu windows of the program (override-redirect windows that xdotool lists
    without a window manager's frame)."""
    return [window for window in program_windows(pid) if window not in application_windows(pid)]


MIRROR, ADDRESS, PLUGINS, FULL_SCREEN = 2, 3, 4, 9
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

# The preview server's announcement and its log of the project page's first request.
READY = re.compile(r'"signal": "ready", "url": "http://127\.0\.0\.1:(\d+)"')
PROJECT_PAGE = re.compile(r" GET (/[0-9a-f]{16}/demo\.vorlen/)")

# The mirror address pop-over: 320 by 80 points, the address on its upper half (a grey "http://",
# the rest in black), the buttons Share, Open, Copy and Help along the bottom.
POPOVER_SIZE = (320, 80)
POPOVER_COPY = (164 + 35, 80 - 8 - 12)
ADDRESS_ROW = (12, 12, 296, 16)

# A layer's colour when the program gives it none.
LAYER_BLUE = (0x7F, 0xC3, 0xFF)


def clipboard_text():
    result = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"], capture_output=True, check=False)
    return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else ""


def clear_clipboard():
    subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], check=True)


def machine_addresses():
    """The IPv4 addresses of this machine's interfaces other than the loopback one."""
    result = subprocess.run(["hostname", "-I"], capture_output=True, text=True, check=False)
    return {address for address in result.stdout.split() if re.fullmatch(r"[\d.]+", address) and not address.startswith("127.")}


def fullscreen(window):
    result = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True, check=False)
    return "_NET_WM_STATE_FULLSCREEN" in result.stdout


def shows_layer(shot):
    """Whether the preview in the screenshot shows the layer of the program "layer = new Layer"."""
    return shot is not None and find(shot, near(LAYER_BLUE, 6)) is not None


def differing(first, second):
    """The share of pixels that differ between two screenshots of the same size."""
    _, _, a = first
    _, _, b = second
    count = sum(1 for at in range(0, len(a), 3 * 7) if a[at:at + 3] != b[at:at + 3])
    return count / (len(a) // (3 * 7))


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

    def assert_is_mirror_address(self, project, copied):
        """The address a mirror on another machine uses: the preview server's, with an address of
        this machine that is not the loopback one (when it has one) for its host, and the
        project's folder on the server for its path."""
        log = lambda: read_text(os.path.join(project.sandbox.root, "server.log"))
        self.assertTrue(wait_for(lambda: READY.search(log()) and PROJECT_PAGE.search(log())), log() + project.sandbox.output(project.app))
        found = re.fullmatch(r"http://([^/:]+):(\d+)(/.*)", copied)
        self.assertTrue(found, copied)
        self.assertEqual((found.group(2), found.group(3)), (READY.search(log()).group(1), PROJECT_PAGE.search(log()).group(1)), copied)
        self.assertIn(found.group(1), machine_addresses() or {"127.0.0.1"}, copied)
        # Another machine is served the project under it.
        with urllib.request.urlopen(copied + "index.html", timeout=60) as answer:
            self.assertEqual(answer.status, 200)

    def test_the_address_pop_over_and_copy_link_give_the_mirror_address(self):
        project = SavedProject(self, server_script=LOGGING_SERVER, info={"VorlenHelpHost": ""})
        try:
            # The Address item shows the pop-over below it: the address, a grey "http://" then the
            # rest in black.
            before = set(program_windows(project.app.pid))
            click(project.window, *project.buttons[ADDRESS])
            shown = wait_for(lambda: [window for window in program_windows(project.app.pid) if window not in before])
            self.assertTrue(shown, project.sandbox.output(project.app))
            popover = shown[0]
            self.assertEqual(geometry(popover)[2:], POPOVER_SIZE)

            def address_drawn():
                shot = screenshot(popover)
                if shot is None:
                    return None
                width, _, pixels = shot
                left, top, row_width, row_height = ADDRESS_ROW
                grey, black = [], []
                for y in range(top, top + row_height):
                    for x in range(left, left + row_width):
                        r, g, b = pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
                        if max(r, g, b) < 70:
                            black.append(x)
                        elif 115 <= r <= 165 and abs(r - g) < 8 and abs(r - b) < 8:
                            grey.append(x)
                return grey and black and min(grey) < min(black) and max(grey) < max(black)
            self.assertTrue(wait_for(address_drawn), "no address in the pop-over")

            clear_clipboard()
            click(popover, *POPOVER_COPY)

            # A click that a loaded machine lost leaves the pop-over up and the clipboard empty: it
            # is clicked again while the pop-over is still there, never once it has closed.
            def copied():
                text = clipboard_text()
                if not text and popover in program_windows(project.app.pid):
                    click(popover, *POPOVER_COPY)
                return text
            self.assertTrue(wait_for(copied), project.sandbox.output(project.app))
            self.assert_is_mirror_address(project, clipboard_text())
            # Copying closes the pop-over.
            self.assertTrue(wait_for(lambda: popover not in program_windows(project.app.pid)))

            # The Mirror menu's Copy Link: its second item that can be chosen, after Open in
            # Browser, in a build without a help site (whose pages the menu's other items show).
            clear_clipboard()
            menus = set(program_windows(project.app.pid))
            click(project.window, *project.buttons[MIRROR])
            self.assertTrue(wait_for(lambda: set(program_windows(project.app.pid)) - menus), project.sandbox.output(project.app))
            subprocess.run(["xdotool", "key", "Down", "Down", "Return"], check=True)
            self.assertTrue(wait_for(clipboard_text), project.sandbox.output(project.app))
            self.assert_is_mirror_address(project, clipboard_text())
        finally:
            project.close()

    def test_escape_leaves_full_screen_and_the_preview_is_back_in_its_pane(self):
        project = SavedProject(self)
        try:
            x, y, width, height = geometry(project.window)
            # The preview has drawn its page once it shows the layer and two screenshots in a row
            # agree.
            shots = [screenshot(project.window)]
            self.assertTrue(wait_for(lambda: shots.append(screenshot(project.window))
                                     or (shows_layer(shots[-1]) and differing(shots[-1], shots[-2]) < 0.0005)),
                            project.sandbox.output(project.app))
            before = shots[-1]

            known = set(windows_named(".*", project.app.pid))
            click(project.window, *project.buttons[FULL_SCREEN])
            # The pointer out of the way, where it leaves no tool tip.
            subprocess.run(["xdotool", "mousemove", "0", "0"], check=True)
            shown = wait_for(lambda: [window for window in windows_named(".*", project.app.pid)
                                      if window not in known and fullscreen(window)])
            self.assertTrue(shown, project.sandbox.output(project.app))
            full = shown[0]
            self.assertTrue(wait_for(lambda: geometry(full)[2:] == root_size()), geometry(full))
            self.assertTrue(wait_for(lambda: shows_layer(screenshot(full))), "the full screen shows no preview")

            subprocess.run(["xdotool", "windowactivate", "--sync", full], check=False)
            subprocess.run(["xdotool", "key", "Escape"], check=True)
            self.assertTrue(wait_for(lambda: full not in windows_named(".*", project.app.pid)), project.sandbox.output(project.app))
            self.assertEqual(geometry(project.window), (x, y, width, height))
            # The preview is back in its pane, at its size: the window looks as before.
            self.assertTrue(wait_for(lambda: differing(screenshot(project.window), before) < 0.002),
                            differing(screenshot(project.window), before))
            self.assertIsNone(project.app.poll(), project.sandbox.output(project.app))
        finally:
            project.close()


if __name__ == "__main__":
    unittest.main()
