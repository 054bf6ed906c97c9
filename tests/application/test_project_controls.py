"""The project window's controls in the running program, used as a user uses them: a picture
dragged from another program onto the window is copied into the project and used in the code;
help items of a build without a help web site are disabled, and with one they open its pages
("/docs" for the API documentation). What the window shows is read from
screenshots; what was opened, from a stand-in for xdg-open."""

import os
import struct
import subprocess
import unittest
import zlib

from app_fixture import SYSTEM_PYTHON, Sandbox, menus_shown, wait_for, windows_named, setUpModule, tearDownModule
from project_window import click, geometry, keys, make_project, open_project, read
from screen_pixels import find, near, screenshot


def png(width, height, rgb):
    """A PNG file's bytes: one colour, 8-bit RGB."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


# Another program with a window from which a file is dragged: its whole window is the drag source,
# offering the file's URI as "text/uri-list" (XDND between X clients).
DRAG_SOURCE = r"""
import sys
import gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk
uri = sys.argv[1]
window = Gtk.Window(title="Drag source")
window.set_default_size(160, 120)
box = Gtk.EventBox()
box.add(Gtk.Label(label="file"))
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
box.drag_source_add_uri_targets()
box.connect("drag-data-get", lambda widget, context, data, info, time: data.set_uris([uri]))
window.add(box)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""

DROP_BORDER = (176, 214, 255)


class DropTests(unittest.TestCase):
    def test_a_png_dragged_from_another_program_lands_in_images_and_in_the_code(self):
        sandbox = Sandbox()
        project = make_project(sandbox, "Drops.vorlen", "# drops\n")
        picture = os.path.join(sandbox.root, "Logo.png")
        with open(picture, "wb") as out:
            out.write(png(30, 20, (0, 128, 0)))
        app, window = open_project(self, sandbox, project)
        source = subprocess.Popen([SYSTEM_PYTHON, "-c", DRAG_SOURCE, "file://" + picture], stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            found = wait_for(lambda: windows_named("^Drag source$", source.pid))
            self.assertTrue(found, "the drag source showed no window")
            # The source sits at the top left, over the toolbar's left end; the drop goes onto the
            # editor.
            subprocess.run(["xdotool", "windowmove", "--sync", found[0], "0", "0"], check=False)
            subprocess.run(["xdotool", "windowactivate", "--sync", found[0]], check=False)
            sx, sy, sw, sh = geometry(found[0])
            tx, ty = window.editor_point()
            subprocess.run(["xdotool", "mousemove", "--sync", str(sx + sw // 2), str(sy + sh // 2), "mousedown", "1"], check=True)
            # The drag starts once the pointer has moved a few pixels with the button down.
            for step in range(1, 11):
                subprocess.run(["xdotool", "mousemove", "--sync", str(sx + sw // 2 + (tx - sx - sw // 2) * step // 10),
                                str(sy + sh // 2 + (ty - sy - sh // 2) * step // 10)], check=True)
            # Over the window the light-blue border shows that the file is welcome.
            bordered = wait_for(lambda: (subprocess.run(["xdotool", "mousemove", "--sync", str(tx + 1), str(ty)], check=True),
                                         find(screenshot(), near(DROP_BORDER, 6), (window.x, window.y, window.width, window.height), step=1))[1])
            self.assertTrue(bordered, "no drop border over the project window\n" + sandbox.output(app))
            subprocess.run(["xdotool", "mouseup", "1"], check=True)

            copied = os.path.join(project, "images", "Logo.png")
            self.assertTrue(wait_for(lambda: os.path.exists(copied)), sandbox.output(app))
            with open(copied, "rb") as stored, open(picture, "rb") as original:
                self.assertEqual(stored.read(), original.read())
            # The border is gone, and the snippet is in the program: saving writes it.
            self.assertTrue(wait_for(lambda: not find(screenshot(), near(DROP_BORDER, 6), (window.x, window.y, window.width, window.height), step=1)))
            window.activate()
            click(*window.editor_point())
            keys("ctrl+s")
            self.assertTrue(wait_for(lambda: 'image: "images/Logo.png"' in (read(os.path.join(project, "app.coffee")) or "")),
                            read(os.path.join(project, "app.coffee")))
            saved = read(os.path.join(project, "app.coffee"))
            self.assertIn("width: 30", saved)
            self.assertIn("height: 20", saved)
            self.assertTrue(saved.startswith("# drops\n"))
        finally:
            source.terminate()
            source.wait()
            sandbox.close(app)


class HelpMenuTests(unittest.TestCase):
    def help_menu_opens(self, info, *choices):
        """What the desktop was asked to open after each choice of the Help menu, one launch for
        all: a choice is the keys that select an item once the menu is open."""
        sandbox = Sandbox(info=info)
        opened_log = sandbox.record_desktop_opens()
        project = make_project(sandbox, "Help.vorlen", "# help\n")
        app, window = open_project(self, sandbox, project)
        try:
            for count, presses in enumerate(choices, start=1):
                window.activate()
                # F10 opens the menu bar at its first menu; Left wraps round to the last, Help;
                # Down then selects its first item that can be chosen. Each key waits for the
                # menu the one before it opened, which takes the keys once it is shown.
                menus = lambda: menus_shown(app.pid)
                self.assertTrue(wait_for(lambda: not menus()), "a menu stayed open")
                keys("F10")
                first = wait_for(menus)
                self.assertTrue(first, "F10 opened no menu\n" + sandbox.output(app))
                keys("Left")
                self.assertTrue(wait_for(lambda: (lambda shown: shown and not shown & first)(menus())),
                                "Left opened no other menu\n" + sandbox.output(app))
                for press in presses:
                    keys(press)
                self.assertTrue(wait_for(lambda: len((read(opened_log) or "").splitlines()) >= count),
                                f"nothing was opened by {presses}\n{read(opened_log)}\n{sandbox.output(app)}")
            return read(opened_log).splitlines()
        finally:
            sandbox.close(app)

    def test_without_a_help_site_the_help_items_are_disabled(self):
        # The first item that can be chosen is then "Show Snippets Folder…".
        opened = self.help_menu_opens({"VorlenHelpHost": ""}, ["Down", "Return"])
        self.assertEqual(len(opened), 1, opened)
        self.assertTrue(opened[0].endswith("Snippets"), opened)

    def test_the_help_items_open_their_pages_on_the_configured_help_site(self):
        # Help, API Documentation and CoffeeScript, in the menu's order; the site is named without
        # its scheme, which is then "https://".
        opened = self.help_menu_opens({"VorlenHelpHost": "help.vorlen.test/"}, ["Down", "Return"], ["Down", "Down", "Return"],
                                      ["Down", "Down", "Down", "Return"])
        self.assertEqual(opened, ["https://help.vorlen.test/learn", "https://help.vorlen.test/docs",
                                  "https://help.vorlen.test/learn/coffeescript"])

if __name__ == "__main__":
    unittest.main()
