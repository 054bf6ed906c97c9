"""Files the application reads as it starts, and as the import sheet opens, may be something other
than a file: a named pipe in place of the desktop's list of recently used files (which the menu
bar's Open Recent and the import sheet's Photoshop row read) is skipped with a log line, never
waited on, and the application starts, shows the sheet and quits as usual."""

import os
import threading
import time
import unittest

from app_fixture import DEFAULT_BOUND, Sandbox, wait_for, setUpModule, tearDownModule
from test_children_at_quit import OpenProject
from test_sheets import IMPORT, click


class PipeReaders:
    """Watches a named pipe on a thread of its own: whenever a reader holds it open (the only way
    opening it for writing without waiting can succeed), that reader is counted and let go at once
    (it reads an empty file), so that a program that waits on the pipe is caught without hanging."""

    def __init__(self, path):
        self.path = path
        self.readers = 0
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            try:
                writer = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                time.sleep(0.02)
                continue
            self.readers += 1
            os.close(writer)

    def stop(self):
        self.running = False
        self.thread.join()
        return self.readers


class StartUpFileTests(unittest.TestCase):
    def test_a_recent_files_list_that_is_a_named_pipe_is_skipped(self):
        sandbox = Sandbox()
        recent = os.path.join(sandbox.env["XDG_DATA_HOME"], "recently-used.xbel")
        os.mkfifo(recent)
        readers = PipeReaders(recent)
        project = None
        try:
            project = OpenProject(self, sandbox)
            skipped = f"Skipped {recent}: it is a named pipe, not a regular file"
            self.assertTrue(wait_for(lambda: skipped in sandbox.output(project.app)),
                            f"no line saying the list was skipped within {DEFAULT_BOUND} s ({readers.readers} reader(s) waited on "
                            "the pipe)\n" + sandbox.output(project.app))

            # The import sheet's Photoshop row looks for the newest design in the same list.
            lines = sandbox.output(project.app).count(skipped)
            x, y = project.buttons[IMPORT]
            click(project.window, x, y)
            self.assertTrue(wait_for(project.others), sandbox.output(project.app))
            self.assertTrue(wait_for(lambda: sandbox.output(project.app).count(skipped) > lines),
                            f"the import sheet did not look at the list within {DEFAULT_BOUND} s\n" + sandbox.output(project.app))
            self.assertEqual(readers.readers, 0, "something opened the named pipe to read it and waited for a writer\n"
                             + sandbox.output(project.app))
            project.quit_leaves_no_child([])
        finally:
            waited = readers.stop()
            if project is not None:
                project.close([])
            else:
                sandbox.close()
        self.assertEqual(waited, 0, "something opened the named pipe to read it and waited for a writer")


if __name__ == "__main__":
    unittest.main()
