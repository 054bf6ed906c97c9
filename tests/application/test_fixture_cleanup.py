"""The application tests' own fixture: a program a test launched never outlives it. A test that
fails between the launch and the `finally` that closes its sandbox ends its program when it ends,
and whatever a sandbox launched and nobody closed ends with the test module, so that a failure under
load does not leave programs running beside the next tests. A stand-in program takes the
application's place."""

import io
import os
import stat
import tempfile
import unittest
from unittest import mock

import app_fixture
from app_fixture import Sandbox, is_alive, setUpModule, tearDownModule
from test_unsaved_changes import Running


def stand_in_program(folder):
    """A program that runs until it is signalled, as the application does."""
    path = os.path.join(folder, "stand-in")
    with open(path, "w", encoding="utf-8") as out:
        out.write("#!/bin/sh\nexec sleep 600\n")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


class FixtureCleanupTests(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vorlen-fixture-")
        patcher = mock.patch.dict(os.environ, {"VORLEN_APP": stand_in_program(self.folder)})
        patcher.start()
        self.addCleanup(patcher.stop)

    def test_a_test_that_fails_before_closing_its_sandbox_ends_its_program(self):
        launched = []

        class FailsAfterTheLaunch(unittest.TestCase):
            def runTest(self):
                run = Running(self, Sandbox(), "project")
                launched.append(run.app)
                self.fail("failed before the sandbox was closed")

        result = unittest.TextTestRunner(stream=io.StringIO()).run(FailsAfterTheLaunch())
        self.assertEqual(len(result.failures), 1)
        self.assertEqual(len(launched), 1)
        self.assertFalse(is_alive(launched[0].pid), "the program outlived its failed test")

    def test_the_module_end_ends_what_no_test_closed_and_removes_the_sandboxes(self):
        sandboxes = [Sandbox(), Sandbox()]
        programs = [sandboxes[0].launch(), sandboxes[0].launch(), sandboxes[1].launch()]
        # A sandbox that was closed is not closed again.
        closed = Sandbox()
        closed.close(closed.launch())
        self.assertTrue(all(is_alive(program.pid) for program in programs))

        app_fixture.close_open_sandboxes()

        self.assertEqual([program.pid for program in programs if is_alive(program.pid)], [])
        self.assertEqual([sandbox.root for sandbox in sandboxes if os.path.exists(sandbox.root)], [])


if __name__ == "__main__":
    unittest.main()
