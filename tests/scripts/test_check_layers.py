"""scripts/check-layers.py over small trees: which includes it lets through, which it reports (with
file and line), and which tables of layers it refuses."""

import importlib.util
import os
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers.py")
spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)


def make_tree(files):
    """A temporary top folder holding `files` (path -> text); the caller removes it."""
    top = tempfile.TemporaryDirectory()
    for path, text in files.items():
        full = os.path.join(top.name, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as file:
            file.write(text)
    return top


# Every library the includes below name has a file to be found.
BASE = {
    "src/platform/foundation/Json.h": "#pragma once\n",
    "src/platform/dispatch/Queue.h": '#pragma once\n#include "platform/foundation/Json.h"\n',
    "src/platform/appkit/View.h": "#pragma once\n",
    "src/platform/host/gtk/GtkHost.h": "#pragma once\n",
    "src/platform/webkit/WebView.h": "#pragma once\n",
    "src/engine/CodeLines.h": "#pragma once\n",
    "src/analytics/DataCollectionSwitch.h": "#pragma once\n",
    "src/analytics/Mixpanel.h": "#pragma once\n",
    "src/project/ProjectSettings.h": "#pragma once\n",
    "src/app/NRDocument.h": "#pragma once\n",
    "src/editor/QKCodeView.h": "#pragma once\n",
    "src/preview/NRVorlenViewController.h": "#pragma once\n",
    "src/shell/EditorPane.h": "#pragma once\n",
    "tests/support/Waiting.h": '#pragma once\n#include "platform/dispatch/Queue.h"\n',
}


class IncludeDirectionTests(unittest.TestCase):
    def problems_with(self, path, text):
        tree = make_tree({**BASE, path: text})
        self.addCleanup(tree.cleanup)
        problems, _ = check_layers.check(tree.name)
        return problems

    def test_includes_down_the_layers_pass(self):
        cases = [
            ("a library includes its own files", "src/editor/A.cpp", '#include "editor/QKCodeView.h"\n'),
            ("a library includes one it builds on directly", "src/editor/A.cpp", '#include "project/ProjectSettings.h"\n'),
            ("and one further down", "src/preview/A.cpp", '#include "platform/foundation/Json.h"\n'),
            ("the two folders of the platform core include each other", "src/platform/foundation/A.cpp",
             '#include "platform/dispatch/Queue.h"\n'),
            ("the data-collection switch is its own library below app", "src/app/A.cpp",
             '#include "analytics/DataCollectionSwitch.h"\n'),
            ("a header beside the file, named without its folder", "src/editor/A.cpp", '#include "QKCodeView.h"\n'),
            ("the shell includes everything", "src/shell/A.cpp",
             '#include "preview/NRVorlenViewController.h"\n#include "platform/host/gtk/GtkHost.h"\n'),
            ("a test includes the library it tests and the shared helpers", "tests/editor/ATests.cpp",
             '#include "editor/QKCodeView.h"\n#include "support/Waiting.h"\n'),
            ("a header the build generates is none of ours", "src/app/A.cpp", '#include "VorlenVersion.h"\n'),
            ("a commented-out include is no include", "src/engine/A.cpp", '// #include "shell/EditorPane.h"\n'),
        ]
        for name, path, text in cases:
            with self.subTest(name):
                self.assertEqual(self.problems_with(path, text), [])

    def test_includes_against_the_layers_are_reported_with_file_and_line(self):
        cases = [
            ("up a layer", "src/app/A.cpp", '#include <string>\n\n#include "editor/QKCodeView.h"\n', 3, "app may not include editor"),
            ("a sibling", "src/welcome/A.h", '#include "preview/NRVorlenViewController.h"\n', 1, "welcome may not include preview"),
            ("the root", "src/preview/A.cpp", '#include "shell/EditorPane.h"\n', 1, "preview may not include shell"),
            ("the platform above the product", "src/platform/appkit/A.cpp", '#include "engine/CodeLines.h"\n', 1,
             "platform_ui may not include engine"),
            ("the core above its own layer", "src/platform/foundation/A.cpp", '#include "platform/appkit/View.h"\n', 1,
             "platform_core may not include platform_ui"),
            ("the analytics clients from below them", "src/app/A.cpp", '#include "analytics/Mixpanel.h"\n', 1,
             "app may not include analytics"),
            ("the app from the editor", "src/editor/A.cpp", '#include "app/NRDocument.h"\n', 1, "editor may not include app"),
            ("a test beyond what its program links", "tests/editor/ATests.cpp", '#include "preview/NRVorlenViewController.h"\n', 1,
             "tests of editor may not include preview"),
            ("a relative path that climbs into another library", "src/editor/A.cpp", '#include "../app/NRDocument.h"\n', 1,
             "editor may not include app"),
        ]
        for name, path, text, line, reason in cases:
            with self.subTest(name):
                problems = self.problems_with(path, text)
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(f"{path}:{line}: includes "), problems[0])
                self.assertIn(reason, problems[0])

    def test_a_file_outside_every_library_is_reported(self):
        for path in ("src/newfolder/A.cpp", "tests/newfolder/ATests.cpp"):
            with self.subTest(path):
                self.assertEqual(self.problems_with(path, ""), [f"{path}: belongs to no library of scripts/check-layers.py"])


class LayerTableTests(unittest.TestCase):
    def test_the_table_of_the_repository_is_sound(self):
        self.assertEqual(check_layers.check_table(check_layers.LAYERS), [])

    def test_tables_with_faults_are_refused(self):
        cases = [
            ("a cycle", {"a": ["b"], "b": ["c"], "c": ["a"], "shell": ["a"]}, "cycle"),
            ("a library on itself", {"a": ["a"], "shell": ["a"]}, "cycle"),
            ("a library on the root", {"a": ["shell"], "shell": []}, "a builds on shell"),
            ("an unknown library", {"a": ["nowhere"], "shell": ["a"]}, "unknown library"),
        ]
        for name, table, message in cases:
            with self.subTest(name):
                problems = check_layers.check_table(table)
                self.assertTrue(any(message in problem for problem in problems), problems)

    def test_a_library_may_include_what_it_builds_on_through_others(self):
        closure = check_layers.builds_on({"low": [], "mid": ["low"], "high": ["mid"]})
        self.assertEqual(closure["high"], {"high", "mid", "low"})
        self.assertEqual(closure["low"], {"low"})


if __name__ == "__main__":
    unittest.main()
