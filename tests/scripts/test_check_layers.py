"""scripts/check-layers.py over small trees with CMake files of their own: which includes it lets
through, which it reports (with file and line), how it reads what a target links and what it is
made of, and which graphs of links it refuses."""

import importlib.util
import os
import tempfile
import unittest

REPOSITORY = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(REPOSITORY, "scripts", "check-layers.py")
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


# A build shaped like the repository's, written the ways its CMake files write things: globs,
# a removed item, a library of one named file, a link line of its own, a program whose source is
# named from the top in a .cmake file, test programs made by the suite function.
BUILD = {
    "src/platform/CMakeLists.txt": """# The platform core and its UI half.
file(GLOB PLATFORM_CORE_SOURCES CONFIGURE_DEPENDS foundation/*.cpp dispatch/*.cpp)
add_library(platform_core STATIC ${PLATFORM_CORE_SOURCES})
target_link_libraries(platform_core PUBLIC PkgConfig::GLIB Threads::Threads)
file(GLOB PLATFORM_UI_SOURCES CONFIGURE_DEPENDS appkit/*.cpp)
add_library(platform_ui STATIC ${PLATFORM_UI_SOURCES})
target_link_libraries(platform_ui PUBLIC platform_core)
file(GLOB PLATFORM_GTK_SOURCES CONFIGURE_DEPENDS host/gtk/*.cpp)
add_library(platform_gtk STATIC ${PLATFORM_GTK_SOURCES})
target_link_libraries(platform_gtk PUBLIC platform_ui)
file(GLOB PLATFORM_WEBKIT_SOURCES CONFIGURE_DEPENDS webkit/*.cpp)
add_library(platform_webkit STATIC ${PLATFORM_WEBKIT_SOURCES})
target_link_libraries(platform_webkit PUBLIC platform_ui)
""",
    "src/engine/CMakeLists.txt": """file(GLOB_RECURSE ENGINE_SOURCES CONFIGURE_DEPENDS *.cpp)
add_library(engine STATIC ${ENGINE_SOURCES})
target_include_directories(engine PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(engine PUBLIC platform_core v8)
""",
    "src/analytics/CMakeLists.txt": """add_library(analytics_switch STATIC DataCollectionSwitch.cpp)
target_link_libraries(analytics_switch PUBLIC platform_core)
file(GLOB_RECURSE ANALYTICS_SOURCES CONFIGURE_DEPENDS *.cpp)
list(REMOVE_ITEM ANALYTICS_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/DataCollectionSwitch.cpp)
add_library(analytics STATIC ${ANALYTICS_SOURCES})
target_link_libraries(analytics PUBLIC analytics_switch engine platform_webkit)
""",
    "src/project/CMakeLists.txt": """file(GLOB PROJECT_SOURCES CONFIGURE_DEPENDS *.cpp)
add_library(project STATIC ${PROJECT_SOURCES})
target_link_libraries(project PUBLIC platform_ui)
""",
    "src/app/CMakeLists.txt": """file(GLOB APP_SOURCES CONFIGURE_DEPENDS *.cpp categories/*.cpp)
add_library(app STATIC ${APP_SOURCES})
target_link_libraries(app PUBLIC project analytics_switch engine platform_ui)
""",
    "src/editor/CMakeLists.txt": """file(GLOB_RECURSE EDITOR_SOURCES CONFIGURE_DEPENDS *.cpp)
add_library(editor STATIC ${EDITOR_SOURCES})
target_link_libraries(editor PUBLIC project engine platform_ui)
""",
    "src/preview/CMakeLists.txt": """file(GLOB PREVIEW_SOURCES CONFIGURE_DEPENDS *.cpp)
add_library(preview STATIC ${PREVIEW_SOURCES})
target_link_libraries(preview PUBLIC app engine platform_ui)
# The plug-in host runs on a web view.
target_link_libraries(preview PUBLIC editor platform_webkit)
""",
    "src/completion/CMakeLists.txt": """file(GLOB_RECURSE COMPLETION_SOURCES CONFIGURE_DEPENDS *.cpp)
add_library(completion STATIC ${COMPLETION_SOURCES})
target_link_libraries(completion PUBLIC engine platform_ui)
""",
    "src/shell/CMakeLists.txt": """file(GLOB SHELL_SOURCES CONFIGURE_DEPENDS *.cpp)
list(REMOVE_ITEM SHELL_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
add_library(shell STATIC ${SHELL_SOURCES})
target_link_libraries(shell PUBLIC app editor completion preview)
""",
    "src/shell/Executable.cmake": """add_executable(vorlen-davuve ${CMAKE_SOURCE_DIR}/src/shell/main.cpp)
target_link_libraries(vorlen-davuve PRIVATE shell platform_gtk)
""",
    "tests/CMakeLists.txt": """add_library(test_support INTERFACE)
target_link_libraries(test_support INTERFACE GTest::gtest)
function(vorlen_test_suite name directory)
  cmake_parse_arguments(ARG "" "" "LIBRARIES;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${directory}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} test_support)
endfunction()
""",
    "tests/editor/CMakeLists.txt": """vorlen_test_suite(editor_tests ${CMAKE_CURRENT_SOURCE_DIR} LIBRARIES editor)
if(TARGET platform_gtk)
  vorlen_test_suite(editor_gui_tests ${CMAKE_CURRENT_SOURCE_DIR}/gui LIBRARIES editor preview platform_gtk LABELS gui)
endif()
""",
    "tests/analytics/CMakeLists.txt": """add_executable(analytics_event_child child/EventChild.cpp)
target_link_libraries(analytics_event_child PRIVATE analytics)
""",
}

# Every library the includes below name has a header to be found.
HEADERS = {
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
    "src/editor/QKAutoCompletion.h": "#pragma once\n",
    "src/preview/NRVorlenViewController.h": "#pragma once\n",
    "src/shell/EditorPane.h": "#pragma once\n",
    "tests/support/Waiting.h": '#pragma once\n#include "platform/dispatch/Queue.h"\n',
}

BASE = {**BUILD, **HEADERS}


def tree_of(test, files):
    tree = make_tree({**BASE, **files})
    test.addCleanup(tree.cleanup)
    return tree.name


def problems_in(test, files):
    problems, _ = check_layers.check(tree_of(test, files))
    return problems


class IncludeDirectionTests(unittest.TestCase):
    def test_includes_of_what_is_linked_pass(self):
        cases = [
            ("a library includes its own files", "src/editor/A.cpp", '#include "editor/QKCodeView.h"\n'),
            ("a library includes one it links directly", "src/editor/A.cpp", '#include "project/ProjectSettings.h"\n'),
            ("and one that a library it links passes on", "src/preview/A.cpp", '#include "platform/foundation/Json.h"\n'),
            ("the two folders of the platform core include each other", "src/platform/foundation/A.cpp",
             '#include "platform/dispatch/Queue.h"\n'),
            ("a link line of its own is read too", "src/preview/A.cpp", '#include "platform/webkit/WebView.h"\n'),
            ("the data-collection switch is its own library below app", "src/app/A.cpp",
             '#include "analytics/DataCollectionSwitch.h"\n'),
            ("a header beside the file, named without its folder", "src/editor/A.cpp", '#include "QKCodeView.h"\n'),
            ("a source in a subfolder of a recursive glob", "src/editor/sub/A.cpp", '#include "project/ProjectSettings.h"\n'),
            ("the program's main, named from the top, includes what the program links", "src/shell/main.cpp",
             '#include "preview/NRVorlenViewController.h"\n#include "platform/host/gtk/GtkHost.h"\n'),
            ("a test includes the library its program links and the shared helpers", "tests/editor/ATests.cpp",
             '#include "editor/QKCodeView.h"\n#include "support/Waiting.h"\n'),
            ("a test in a folder with a program of its own", "tests/editor/gui/AGuiTests.cpp",
             '#include "preview/NRVorlenViewController.h"\n#include "platform/host/gtk/GtkHost.h"\n'),
            ("a test header belongs to its folder's program", "tests/editor/gui/GuiSupport.h",
             '#include "platform/host/gtk/GtkHost.h"\n'),
            ("a program of one named file", "tests/analytics/child/EventChild.cpp", '#include "analytics/Mixpanel.h"\n'),
            ("a header the build generates is none of ours", "src/app/A.cpp", '#include "VorlenVersion.h"\n'),
            ("a commented-out include is no include", "src/engine/A.cpp", '// #include "shell/EditorPane.h"\n'),
        ]
        for name, path, text in cases:
            with self.subTest(name):
                self.assertEqual(problems_in(self, {path: text}), [])

    def test_includes_of_what_is_not_linked_are_reported_with_file_and_line(self):
        cases = [
            ("up a layer", "src/app/A.cpp", '#include <string>\n\n#include "editor/QKCodeView.h"\n', 3, "app does not link editor"),
            ("a header-only interface of a library that is not linked", "src/completion/A.h",
             '#include "editor/QKAutoCompletion.h"\n', 1, "completion does not link editor"),
            ("a sibling", "src/editor/A.h", '#include "preview/NRVorlenViewController.h"\n', 1, "editor does not link preview"),
            ("the root", "src/preview/A.cpp", '#include "shell/EditorPane.h"\n', 1, "preview does not link shell"),
            ("the platform above the product", "src/platform/appkit/A.cpp", '#include "engine/CodeLines.h"\n', 1,
             "platform_ui does not link engine"),
            ("the core above its own layer", "src/platform/foundation/A.cpp", '#include "platform/appkit/View.h"\n', 1,
             "platform_core does not link platform_ui"),
            ("the analytics clients from below them", "src/app/A.cpp", '#include "analytics/Mixpanel.h"\n', 1,
             "app does not link analytics"),
            ("the app from the editor", "src/editor/A.cpp", '#include "app/NRDocument.h"\n', 1, "editor does not link app"),
            ("the shell's library, which its program's main may", "src/shell/A.cpp", '#include "platform/host/gtk/GtkHost.h"\n', 1,
             "shell does not link platform_gtk"),
            ("a test beyond what its program links", "tests/editor/ATests.cpp", '#include "preview/NRVorlenViewController.h"\n', 1,
             "editor_tests does not link preview"),
            ("a relative path that climbs into another library", "src/editor/A.cpp", '#include "../app/NRDocument.h"\n', 1,
             "editor does not link app"),
        ]
        for name, path, text, line, reason in cases:
            with self.subTest(name):
                problems = problems_in(self, {path: text})
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(f"{path}:{line}: includes "), problems[0])
                self.assertIn(reason, problems[0])

    def test_a_link_line_added_lets_the_include_through(self):
        planted = {"src/completion/A.h": '#include "editor/QKAutoCompletion.h"\n'}
        self.assertEqual(len(problems_in(self, planted)), 1)
        linked = {"src/completion/CMakeLists.txt": BUILD["src/completion/CMakeLists.txt"]
                  + "target_link_libraries(completion PUBLIC editor)\n"}
        self.assertEqual(problems_in(self, {**planted, **linked}), [])

    def test_what_a_library_passes_on_follows_its_link_keyword(self):
        # platform_ui links the core: project, which links platform_ui, sees the core only when
        # platform_ui passes it on.
        own = ("src/platform/appkit/A.cpp", '#include "platform/foundation/Json.h"\n')
        passed = ("src/project/A.cpp", '#include "platform/foundation/Json.h"\n')
        cases = [
            ("PRIVATE stays inside the library", "PRIVATE", [passed[0]]),
            ("PUBLIC is passed on", "PUBLIC", []),
            ("no keyword is passed on as PUBLIC", "", []),
            ("INTERFACE is passed on but not seen by the library itself", "INTERFACE", [own[0]]),
        ]
        for name, keyword, reported in cases:
            with self.subTest(name):
                cmake = BUILD["src/platform/CMakeLists.txt"].replace(
                    "target_link_libraries(platform_ui PUBLIC platform_core)", f"target_link_libraries(platform_ui {keyword} platform_core)")
                problems = problems_in(self, {"src/platform/CMakeLists.txt": cmake, own[0]: own[1], passed[0]: passed[1]})
                self.assertEqual([problem.split(":")[0] for problem in problems], reported, problems)

    def test_a_library_in_a_subfolder_of_another_librarys_folder_is_a_library_of_its_own(self):
        # As src/app/process under src/app: the folder's glob leaves the subfolder out, and the
        # subfolder's library builds on what its own link line says, not on its parent's.
        nested = {
            "src/app/process/CMakeLists.txt": """file(GLOB APP_PROCESS_SOURCES CONFIGURE_DEPENDS *.cpp)
add_library(app_process STATIC ${APP_PROCESS_SOURCES})
target_link_libraries(app_process PUBLIC platform_core)
""",
            "src/app/CMakeLists.txt": BUILD["src/app/CMakeLists.txt"] + "target_link_libraries(app PUBLIC app_process)\n",
            "src/app/process/Child.h": "#pragma once\n",
        }
        cases = [
            ("the parent includes the subfolder's library it links", "src/app/A.cpp", '#include "app/process/Child.h"\n', None),
            ("the subfolder's library includes what it links", "src/app/process/A.cpp", '#include "platform/foundation/Json.h"\n', None),
            ("but not its parent's library", "src/app/process/A.cpp", '#include "app/NRDocument.h"\n', "app_process does not link app"),
            ("nor what only its parent links", "src/app/process/A.h", '#include "platform/appkit/View.h"\n',
             "app_process does not link platform_ui"),
            ("and a library that does not link it may not include it", "src/editor/A.cpp", '#include "app/process/Child.h"\n',
             "editor does not link app_process"),
        ]
        for name, path, text, reason in cases:
            with self.subTest(name):
                problems = problems_in(self, {**nested, path: text})
                if reason is None:
                    self.assertEqual(problems, [])
                else:
                    self.assertEqual(len(problems), 1, problems)
                    self.assertIn(reason, problems[0])

    def test_files_that_no_target_builds_are_reported(self):
        cases = [
            ("a folder without a CMake file", {"src/newfolder/A.cpp": ""}, "src/newfolder/A.cpp: no target of the build compiles it"),
            ("a test folder without a program", {"tests/newfolder/ATests.cpp": ""},
             "tests/newfolder/ATests.cpp: no target of the build compiles it"),
            ("a subfolder that a glob leaves out", {"src/app/other/A.cpp": ""}, "src/app/other/A.cpp: no target of the build compiles it"),
            ("an include of such a file", {"src/newfolder/B.h": "", "src/app/A.cpp": '#include "newfolder/B.h"\n'},
             "src/app/A.cpp:1: includes newfolder/B.h, which no target of the build compiles"),
            ("sources this check cannot follow", {"src/welcome/CMakeLists.txt": "add_library(welcome STATIC ${WELCOME_SOURCES})\n"},
             "src/welcome/CMakeLists.txt:1: cannot follow ${WELCOME_SOURCES}"),
            ("links for a target defined nowhere", {"src/app/CMakeLists.txt": BUILD["src/app/CMakeLists.txt"]
                                                    + "target_link_libraries(ap PUBLIC editor)\n"},
             "src/app/CMakeLists.txt:4: links for ap, which no CMake file of src/ or tests/ defines"),
        ]
        for name, files, problem in cases:
            with self.subTest(name):
                self.assertIn(problem, problems_in(self, files))


class BuildReadingTests(unittest.TestCase):
    def test_commands_are_read_with_their_arguments_and_lines(self):
        text = ('# a comment with add_library(nothing)\n'
                'add_test(NAME a COMMAND sh -c "x=$(echo \\"(\\")" # after\n'
                '         ${b})\n'
                'IF(TARGET x)\n'
                '  target_link_libraries(x PUBLIC\n'
                '    y # why y\n'
                '    z)\n'
                'endif()\n')
        self.assertEqual(check_layers.cmake_commands(text), [
            ("add_test", ["NAME", "a", "COMMAND", "sh", "-c", 'x=$(echo "(")', "${b}"], 2),
            ("if", ["TARGET", "x"], 4),
            ("target_link_libraries", ["x", "PUBLIC", "y", "z"], 5),
            ("endif", [], 8),
        ])

    def test_each_file_belongs_to_the_target_that_compiles_it(self):
        targets, problems = check_layers.read_build(tree_of(self, {}))
        self.assertEqual(problems, [])
        cases = [
            ("src/platform/dispatch/Queue.h", ["platform_core"]),
            ("src/platform/host/gtk/GtkHost.h", ["platform_gtk"]),
            ("src/analytics/DataCollectionSwitch.h", ["analytics_switch"]),
            ("src/analytics/Mixpanel.cpp", ["analytics"]),
            ("src/shell/main.cpp", ["vorlen-davuve"]),
            ("src/shell/EditorPane.h", ["shell"]),
            ("src/app/categories/A.cpp", ["app"]),
            ("tests/editor/ATests.cpp", ["editor_tests"]),
            ("tests/editor/gui/AGuiTests.cpp", ["editor_gui_tests"]),
            ("tests/analytics/child/EventChild.cpp", ["analytics_event_child"]),
            ("src/app/other/A.cpp", []),
        ]
        for path, owners in cases:
            with self.subTest(path):
                self.assertEqual(check_layers.owners(targets, path), owners)

    def test_the_build_of_the_repository_is_read_whole_and_its_graph_is_sound(self):
        targets, problems = check_layers.read_build(REPOSITORY)
        self.assertEqual(problems, [])
        self.assertEqual(check_layers.check_graph(targets), [])
        self.assertEqual(check_layers.owners(targets, "src/shell/main.cpp"), ["vorlen-davuve"])
        self.assertIn("inference", check_layers.visible(targets)["vorlen-compile"])


class LinkGraphTests(unittest.TestCase):
    def graph_problems(self, cmake):
        targets, problems = check_layers.read_build(tree_of(self, {"src/extra/CMakeLists.txt": cmake}))
        self.assertEqual(problems, [])
        return check_layers.check_graph(targets)

    def test_graphs_with_faults_are_refused(self):
        cases = [
            ("a cycle", "add_library(a STATIC a.cpp)\nadd_library(b STATIC b.cpp)\nadd_library(c STATIC c.cpp)\n"
                        "target_link_libraries(a PRIVATE b)\ntarget_link_libraries(b PUBLIC c)\ntarget_link_libraries(c PUBLIC a)\n",
             "cycle"),
            ("a library on itself", "add_library(a STATIC a.cpp)\ntarget_link_libraries(a PUBLIC a)\n", "cycle"),
            ("a library on the root", "add_library(a STATIC a.cpp)\ntarget_link_libraries(a PRIVATE shell)\n", "a links shell"),
        ]
        for name, cmake, message in cases:
            with self.subTest(name):
                problems = self.graph_problems(cmake)
                self.assertTrue(any(message in problem for problem in problems), problems)

    def test_a_program_may_link_the_root(self):
        self.assertEqual(self.graph_problems("add_executable(a a.cpp)\ntarget_link_libraries(a PRIVATE shell)\n"), [])

    def test_a_target_sees_what_it_links_through_others(self):
        targets, _ = check_layers.read_build(tree_of(self, {}))
        seen = check_layers.visible(targets)
        self.assertEqual(seen["platform_core"], {"platform_core"})
        self.assertEqual(seen["editor"], {"editor", "project", "engine", "platform_ui", "platform_core"})


if __name__ == "__main__":
    unittest.main()
