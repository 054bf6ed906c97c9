"""Saving and compiling in the running program: with live refresh off every save runs the program
in the reloaded preview and the layer panel lists its layer; a compile failure without a place in
the program marks no line. What the preview, the panel and the editor show is read from
screenshots."""

import os
import unittest

from app_fixture import Sandbox, root_size, wait_for, setUpModule, tearDownModule
from project_window import EDITOR_WIDTH, click, keys, make_project, open_project, panel_row_text, read, type_text
from screen_pixels import find, near, screenshot


class LiveRefreshOffTests(unittest.TestCase):
    def test_every_save_runs_the_program_in_the_reloaded_preview(self):
        colours = [("#FF00FF", (255, 0, 255)), ("#00C0FF", (0, 192, 255))]

        def program(colour):
            return f'box = new Layer width: 300, height: 300, backgroundColor: "{colour}"'

        sandbox = Sandbox()
        project = make_project(sandbox, "Saves.vorlen", program(colours[0][0]) + "\n", {"updateDelay": -1})
        app, window = open_project(self, sandbox, project)
        try:
            self.assertTrue(wait_for(lambda: find(screenshot(), near(colours[0][1]), window.preview_area())),
                            "the first program never showed\n" + sandbox.output(app))
            for save in range(1, 21):
                name, rgb = colours[save % 2]
                click(*window.editor_point())
                keys("ctrl+a")
                type_text(program(name))
                keys("ctrl+s")
                self.assertTrue(wait_for(lambda: (read(os.path.join(project, "app.coffee")) or "").startswith(program(name))),
                                f"save {save} did not write the program")
                shown = wait_for(lambda: find(screenshot(), near(rgb), window.preview_area()))
                self.assertTrue(shown, f"after save {save} the preview does not show the program's layer\n" + sandbox.output(app))
                self.assertTrue(wait_for(lambda: find(screenshot(), panel_row_text, window.panel_area(), step=1)),
                                f"after save {save} the layer panel lists no layer")
        finally:
            sandbox.close(app)


ERROR_YELLOW = (0xFF, 0xC2, 0x2C)


class FailureWithoutPlaceTests(unittest.TestCase):
    def test_a_compile_failure_without_a_place_marks_no_line(self):
        # Nesting this deep exhausts the compiler's stack: its failure has no line or column.
        lines = [f"a{i} = {i}" for i in range(1, 41)] + ["x = " + "[" * 3000 + "]" * 3000]
        sandbox = Sandbox()
        project = make_project(sandbox, "Deep.vorlen", "\n".join(lines) + "\n")
        app, window = open_project(self, sandbox, project)
        try:
            # The failure's message, in the status bar below the text.
            message = (window.x + 100, window.content_top, EDITOR_WIDTH - 100, root_size()[1] - window.content_top)
            shown = wait_for(lambda: find(screenshot(), near(ERROR_YELLOW, 20), message))
            self.assertTrue(shown, "the status bar shows no failure\n" + sandbox.output(app))
            # No line number is drawn in the failure colour: not line 1, not any other.
            gutter = (window.x, window.content_top, 44, shown[1] - 16 - window.content_top)
            self.assertIsNone(find(screenshot(), near(ERROR_YELLOW, 20), gutter, step=1))
        finally:
            sandbox.close(app)


if __name__ == "__main__":
    unittest.main()
