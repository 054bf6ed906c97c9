"""tests/support/list_test_suites.py, which makes CTest's tests of a GoogleTest program: how it reads
a listing (plain, typed and value-parameterized suites, disabled tests), and the CTest script it
writes, read back by CTest itself: one test per suite with its filter, time-out, labels and
environment, a test per test for the suites that ask for a process each, and disabled ones left
out."""

import importlib.util
import json
import os
import shutil
import subprocess
import tempfile
import unittest

REPOSITORY = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(REPOSITORY, "tests", "support", "list_test_suites.py")
spec = importlib.util.spec_from_file_location("list_test_suites", SCRIPT)
list_test_suites = importlib.util.module_from_spec(spec)
spec.loader.exec_module(list_test_suites)

# What a GoogleTest program prints for --gtest_list_tests, in the shapes it takes.
LISTING = """Running main() from ./googletest/src/gtest_main.cc
Clipboard.
  CopiesText
  DISABLED_HoldsForever
Rules/WholeTextColouring.
  Colours/comment  # GetParam() = 64-byte object <80-1D [6A] 00>
  Colours/string  # GetParam() = 64-byte object <80-1D ]] 00>
Typed/0.  # TypeParam = int
  Adds
DISABLED_Slow.
  Runs
Bus.
  WithoutOne
  WithAnEmptyOne
"""


class ParsingTests(unittest.TestCase):
    def test_suites_and_their_tests_in_the_programs_order(self):
        self.assertEqual(list_test_suites.parse_listing(LISTING), [
            ("Clipboard", ["CopiesText", "DISABLED_HoldsForever"]),
            ("Rules/WholeTextColouring", ["Colours/comment", "Colours/string"]),
            ("Typed/0", ["Adds"]),
            ("DISABLED_Slow", ["Runs"]),
            ("Bus", ["WithoutOne", "WithAnEmptyOne"]),
        ])

    def test_a_bracket_argument_holds_any_text(self):
        for text in ["plain", "a]]b", "a]=]b]]", "[[x]]"]:
            self.assertEqual(_cmake_string(list_test_suites.bracket(text)), text)


def _cmake_string(argument):
    """The text CMake reads from `argument`, by running CMake on it."""
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "echo.cmake")
        with open(script, "w", encoding="utf-8") as out:
            out.write(f"message(STATUS {argument})\n")
        result = subprocess.run(["cmake", "-P", script], capture_output=True, text=True, check=True)
        return result.stdout.strip().removeprefix("-- ")


@unittest.skipUnless(shutil.which("ctest"), "CTest is not installed")
class ScriptTests(unittest.TestCase):
    """The written script as CTest reads it (ctest --show-only=json-v1 in the folder that holds it)."""

    def read_back(self, **options):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        # CTest shows the command only of a program that is there.
        self.program = os.path.join(folder, "program")
        with open(self.program, "w", encoding="utf-8") as out:
            out.write("#!/bin/sh\n")
        os.chmod(self.program, 0o755)
        script = list_test_suites.ctest_script(self.program, list_test_suites.parse_listing(LISTING), "/work dir",
                                               300, options.get("labels", []), options.get("environment", []),
                                               options.get("wrapper", []), options.get("process_per_test", set()))
        with open(os.path.join(folder, "CTestTestfile.cmake"), "w", encoding="utf-8") as out:
            out.write(script)
        shown = subprocess.run(["ctest", "--show-only=json-v1"], cwd=folder, capture_output=True, text=True, check=True)
        tests = {}
        for test in json.loads(shown.stdout)["tests"]:
            properties = {entry["name"]: entry["value"] for entry in test.get("properties", [])}
            tests[test["name"]] = (test.get("command", []), properties)
        return tests

    def test_one_test_per_suite_with_the_suites_filter_and_a_time_out_per_test(self):
        tests = self.read_back()
        self.assertEqual(sorted(tests), ["Bus", "Clipboard", "DISABLED_Slow", "Rules/WholeTextColouring", "Typed/0"])
        command, properties = tests["Rules/WholeTextColouring"]
        self.assertEqual(command, [self.program, "--gtest_filter=Rules/WholeTextColouring.*"])
        self.assertEqual(properties["WORKING_DIRECTORY"], "/work dir")
        self.assertEqual(properties["TIMEOUT"], 600)
        self.assertEqual(properties["SKIP_RETURN_CODE"], 77)
        # A disabled test does not count towards its suite's time; a disabled suite does not run.
        self.assertEqual(tests["Clipboard"][1]["TIMEOUT"], 300)
        self.assertNotIn("DISABLED", tests["Clipboard"][1])
        self.assertTrue(tests["DISABLED_Slow"][1]["DISABLED"])

    def test_labels_environment_and_wrapper(self):
        environment = ["ASAN_OPTIONS=detect_leaks=1:abort_on_error=0", "LSAN_OPTIONS=suppressions=/a b/lsan.supp"]
        tests = self.read_back(labels=["gui"], environment=environment,
                                               wrapper=["sh", "/repo/with_private_display.sh"])
        command, properties = tests["Clipboard"]
        # CTest names the shell by its path.
        self.assertEqual([os.path.basename(command[0]), *command[1:]],
                         ["sh", "/repo/with_private_display.sh", self.program, "--gtest_filter=Clipboard.*"])
        self.assertEqual(properties["LABELS"], ["gui"])
        self.assertEqual(properties["ENVIRONMENT"], environment)

    def test_a_suite_that_asks_for_a_process_per_test_gets_a_test_per_test(self):
        tests = self.read_back(process_per_test={"Bus"})
        self.assertNotIn("Bus", tests)
        self.assertEqual(tests["Bus.WithoutOne"][0], [self.program, "--gtest_filter=Bus.WithoutOne"])
        self.assertEqual(tests["Bus.WithAnEmptyOne"][0], [self.program, "--gtest_filter=Bus.WithAnEmptyOne"])
        self.assertEqual(tests["Bus.WithoutOne"][1]["TIMEOUT"], 300)
        self.assertIn("Clipboard", tests)


if __name__ == "__main__":
    unittest.main()
