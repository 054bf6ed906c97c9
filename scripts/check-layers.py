#!/usr/bin/env python3
"""Checks that every quoted #include in src/ and tests/ goes down the layers of the build.

    scripts/check-layers.py [--graph]

Each source file belongs to one library (the folder it lives in; a few files that build a small
library of their own are named by path). LAYERS below says which libraries each library builds on,
as its CMakeLists.txt links them; a file may include a file of its own library or of any library
its library builds on, directly or through others. A test folder may include what the libraries
it tests may include, and the shared test helpers. Prints every include that goes the other way,
as file:line, and exits non-zero when there is one, or when a file belongs to no library.

Before looking at the includes it checks the table itself: no library builds on itself through
others (the graph has no cycle), and nothing builds on the shell, the composition root.
--graph prints the libraries and the folders they include, drawn from the include lines.
"""

import os
import re
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Library -> the libraries it builds on directly, bottom to top. Keep in step with the
# target_link_libraries lines of src/*/CMakeLists.txt.
LAYERS = {
    "platform_core": [],  # foundation (strings, data, services) and dispatch (queues, timers)
    "platform_ui": ["platform_core"],  # graphics, the appkit view tree, the headless host
    "platform_gtk": ["platform_ui"],  # the GTK host
    "platform_webkit": ["platform_ui"],  # web views and their engines
    "engine": ["platform_core"],
    "inference": ["engine"],
    "analytics_switch": ["platform_core"],
    "analytics": ["analytics_switch", "engine", "platform_webkit"],
    "project": ["platform_ui"],  # a project's settings, the state report, the panes' interfaces
    "app": ["project", "analytics_switch", "engine", "platform_ui"],
    "import": ["app"],
    "editor": ["project", "engine", "platform_ui"],
    "preview": ["app", "editor", "platform_webkit"],
    "welcome": ["platform_webkit"],
    "completion": ["inference", "editor"],
    "shell": ["app", "import", "editor", "preview", "welcome", "completion", "analytics", "inference", "platform_gtk"],
    "tools": ["analytics", "inference"],  # the command-line programs
}

# The composition root: it builds on everything and nothing builds on it.
ROOT = "shell"

# Path prefixes (relative to the top, without extension for single files) -> library. The longest
# prefix that matches a file wins.
SOURCE_LIBRARIES = {
    "src/platform/foundation/": "platform_core",
    "src/platform/dispatch/": "platform_core",
    "src/platform/graphics/": "platform_ui",
    "src/platform/appkit/": "platform_ui",
    "src/platform/host/headless/": "platform_ui",
    "src/platform/host/gtk/": "platform_gtk",
    "src/platform/webkit/": "platform_webkit",
    "src/engine/": "engine",
    "src/inference/": "inference",
    "src/analytics/DataCollectionSwitch": "analytics_switch",
    "src/analytics/": "analytics",
    "src/project/": "project",
    "src/app/": "app",
    "src/import/": "import",
    "src/editor/": "editor",
    "src/preview/": "preview",
    "src/welcome/": "welcome",
    "src/completion/": "completion",
    "src/shell/": "shell",
    "src/tools/": "tools",
}

# Test folders -> the libraries their programs test (the LIBRARIES of tests/*/CMakeLists.txt).
# A folder that builds no test program of its own lists what its files are written against.
TEST_LIBRARIES = {
    "tests/platform/": ["platform_core"],
    "tests/text/": ["platform_ui"],
    "tests/ui/": ["platform_ui"],
    "tests/webkit/": ["platform_webkit", "platform_gtk"],
    "tests/engine/": ["engine"],
    "tests/inference/": ["inference"],
    "tests/analytics/": ["analytics", "platform_gtk"],
    "tests/project/": ["project"],
    "tests/app/": ["app"],
    "tests/import/": ["import"],
    "tests/editor/": ["editor"],
    "tests/editor/gui/": ["editor", "preview", "platform_gtk"],
    "tests/preview/": ["preview"],
    "tests/preview/panels_gui/": ["preview", "platform_gtk"],
    "tests/preview/livegui/": ["preview", "completion", "platform_gtk"],
    "tests/welcome/": ["welcome", "engine", "platform_gtk"],
    "tests/welcome_gui/": ["welcome", "platform_gtk"],
    "tests/gui/": ["app", "welcome", "platform_gtk"],
    "tests/completion/": ["completion"],
    "tests/shell/": ["shell", "platform_gtk"],
    "tests/tools/": ["tools"],
    "tests/runtime/": [],
    "tests/server/": [],
    "tests/application/": [],
}

# The helpers every test may use (tests/support): each header is written against what it needs,
# anything below the shell.
TEST_SUPPORT = "tests/support/"

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def builds_on(layers):
    """Library -> every library it builds on, directly or through others (itself included).
    Raises ValueError when the table names an unknown library or has a cycle."""
    closure = {}

    def visit(library, path):
        if library in path:
            raise ValueError("layers form a cycle: " + " -> ".join(path[path.index(library):] + [library]))
        if library not in layers:
            raise ValueError("unknown library in LAYERS: " + library)
        if library not in closure:
            below = {library}
            for lower in layers[library]:
                below |= visit(lower, path + [library])
            closure[library] = below
        return closure[library]

    for library in layers:
        visit(library, [])
    return closure


def check_table(layers):
    """Problems of the table itself: cycles, unknown names, libraries that build on the root."""
    problems = []
    try:
        builds_on(layers)
    except ValueError as error:
        problems.append(str(error))
    for library, lower in layers.items():
        if ROOT in lower:
            problems.append(f"{library} builds on {ROOT}: nothing may")
    return problems


def longest_prefix(path, table):
    """The value of the longest key of `table` that `path` starts with (its extension left out for
    keys that name a single file); None when none does."""
    stem = os.path.splitext(path)[0]
    best = None
    for prefix in table:
        matches = path.startswith(prefix) if prefix.endswith("/") else stem == prefix
        if matches and (best is None or len(prefix) > len(best)):
            best = prefix
    return None if best is None else table[best]


def library_of(path):
    """The library a source file (relative to the top) belongs to; None outside src/."""
    return longest_prefix(path, SOURCE_LIBRARIES)


def resolve(include, including_file, top):
    """The file (relative to the top) that an include names, found as the build finds it: beside
    the including file first, then under src/ and tests/. None when it is none of ours (a header
    the build generates, say)."""
    candidates = [os.path.join(os.path.dirname(including_file), include),
                  os.path.join("src", include), os.path.join("tests", include)]
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(top, candidate)):
            return candidate
    return None


def allowed_for(path, closure):
    """The libraries a file may include, and a name for what it is; None when the file belongs to
    nothing the table knows."""
    if path.startswith("src/"):
        library = library_of(path)
        if library is None:
            return None
        return closure[library], library
    if path.startswith(TEST_SUPPORT):
        return set(closure) - {ROOT}, "test support"
    tested = longest_prefix(path, TEST_LIBRARIES)
    if tested is None:
        return None
    allowed = set()
    for library in tested:
        allowed |= closure[library]
    return allowed, "tests of " + (", ".join(tested) or "nothing")


def source_files(top):
    for root in ("src", "tests"):
        for folder, subfolders, files in os.walk(os.path.join(top, root)):
            subfolders.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), top)


def includes_of(path, top):
    with open(os.path.join(top, path), encoding="utf-8", errors="replace") as file:
        for number, line in enumerate(file, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def check(top, layers=LAYERS):
    """(problems, edges): one line per include that goes against the layers or per file outside
    them, and the set of (library or test folder, included library) pairs seen."""
    closure = builds_on(layers)
    problems = []
    edges = set()
    for path in source_files(top):
        rule = allowed_for(path, closure)
        if rule is None:
            problems.append(f"{path}: belongs to no library of scripts/check-layers.py")
            continue
        allowed, what = rule
        for number, include in includes_of(path, top):
            target = resolve(include, path, top)
            if target is None or not target.startswith("src/"):
                continue
            included = library_of(target)
            if included is None:
                problems.append(f"{path}:{number}: includes {include}, which belongs to no library")
                continue
            edges.add((what, included))
            if included not in allowed:
                problems.append(f"{path}:{number}: includes {include} ({what} may not include {included})")
    return problems, edges


def main(arguments):
    table_problems = check_table(LAYERS)
    if table_problems:
        for problem in table_problems:
            print("check-layers: " + problem)
        return 1
    problems, edges = check(TOP)
    if "--graph" in arguments:
        for source in sorted({source for source, _ in edges}):
            targets = sorted(target for edge_source, target in edges if edge_source == source and target != source)
            print(f"{source}: {' '.join(targets)}")
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-layers: {len(problems)} include(s) against the layers")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
