#!/usr/bin/env python3
"""Checks that every quoted #include in src/ and tests/ names a header of a library that the
including file's library or program links.

    scripts/check-layers.py [--graph]

What a library is made of and what it links are read from the build's own files, so that there is
one graph: the add_library, add_executable, file(GLOB), list(REMOVE_ITEM) and target_link_libraries
lines of every CMakeLists.txt under src/ and tests/ and of the .cmake files under src/, and the
test programs that tests/CMakeLists.txt's vorlen_test_suite(NAME DIRECTORY LIBRARIES ...) makes
of DIRECTORY/*.cpp. A source file belongs to the target that compiles it; a header belongs to the
target that would compile a source of its name beside it (Foo.h to whatever compiles Foo.cpp).

What a target may include is what CMake would hand it if each library exposed only its own headers:
its own files; every library it links, whatever the keyword; and, through each of those, what that
library passes on to whoever links it: what it links PUBLIC or INTERFACE (or without a keyword,
which CMake passes on as PUBLIC), and so on down, but not what it links PRIVATE (that stays inside
it). Every library here exposes the one folder src/, so the compiler finds any header from
anywhere: an include of a library that is not linked compiles, and links only while that library's
code happens to be inline, or linked by luck through a neighbour. This check is what holds the
link lines and the includes together.

The helpers of tests/support are header-only, written against whatever they need below the shell;
the program that includes one links what it needs.

Before the includes it checks the graph itself: no target links itself through others (the graph
has no cycle) and no library links the shell, the composition root (programs may). Prints every
include that goes against the links, as file:line, and every file that no target builds, and exits
non-zero when there is one. --graph prints each target and the libraries its files include.
"""

import fnmatch
import os
import re
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The composition root: it links everything, and no library links it.
ROOT = "shell"

# The helpers every test may use: each header is written against what it needs, anything below
# the shell.
TEST_SUPPORT = "tests/support/"

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')

# Link keywords: which of them CMake passes on to the targets that link this one, and which this
# target's own sources see.
PASSED_ON = {"PUBLIC", "INTERFACE", "LINK_PUBLIC", "LINK_INTERFACE_LIBRARIES", ""}
SEEN_BY_OWN = {"PUBLIC", "PRIVATE", "LINK_PUBLIC", "LINK_PRIVATE", ""}
LINK_KEYWORDS = (PASSED_ON | SEEN_BY_OWN) - {""}

# What ${CMAKE_SOURCE_DIR} reads as, so that paths from the top and paths from a file's folder
# can be told apart; and the name under which a variable's removed items are kept.
TOP_MARK = "<top>"
REMOVED_MARK = "<removed>"

LIBRARY_KINDS = {"STATIC", "SHARED", "MODULE", "OBJECT", "INTERFACE"}
TARGET_OPTIONS = {"EXCLUDE_FROM_ALL", "WIN32", "MACOSX_BUNDLE"}


class Target:
    """One library or program of the build: where its sources are, and what it links."""

    def __init__(self, name, is_library, defined_in):
        self.name = name
        self.is_library = is_library
        self.defined_in = defined_in
        self.sources = []  # ("file", path) or ("glob", pattern, recursive), paths from the top
        self.removed = set()
        self.links = []  # (keyword, name), keyword "" when none was given

    def compiles(self, path):
        """Whether `path` (from the top) is one of the target's sources."""
        if path in self.removed:
            return False
        for source in self.sources:
            if source[0] == "file" and source[1] == path:
                return True
            if source[0] == "glob" and glob_matches(source[1], source[2], path):
                return True
        return False


def glob_matches(pattern, recursive, path):
    """Whether file(GLOB) (or GLOB_RECURSE) with `pattern` would list `path`."""
    folder, name = os.path.split(pattern)
    path_folder, path_name = os.path.split(path)
    if not fnmatch.fnmatchcase(path_name, name):
        return False
    if recursive:
        return path_folder == folder or path_folder.startswith(folder + "/") or folder == ""
    return fnmatch.fnmatchcase(path_folder, folder)


def skip_blanks(text, i, line):
    """Past the white space and comments from `i`: (the index reached, the line reached)."""
    size = len(text)
    while i < size:
        if text[i] == "\n":
            line += 1
        elif text[i] == "#":
            while i < size and text[i] != "\n":
                i += 1
            continue
        elif not text[i].isspace():
            break
        i += 1
    return i, line


def cmake_commands(text):
    """(command, arguments, line) of every command in a CMake file's text. Quoted arguments keep
    their text without the quotes; comments and parentheses inside the arguments are dropped."""
    commands = []
    i, line, size = 0, 1, len(text)
    while True:
        i, line = skip_blanks(text, i, line)
        if i >= size:
            break
        char = text[i]
        if char.isalpha() or char == "_":
            start, start_line = i, line
            while i < size and (text[i].isalnum() or text[i] == "_"):
                i += 1
            name = text[start:i].lower()
            while i < size and text[i] in " \t":
                i += 1
            if i >= size or text[i] != "(":
                continue
            arguments, i, line = command_arguments(text, i + 1, line)
            commands.append((name, arguments, start_line))
        else:
            i += 1
    return commands


def command_arguments(text, i, line):
    """The arguments of a command whose opening parenthesis ends before `i`: (arguments, the
    index after the closing parenthesis, the line reached)."""
    arguments, depth, size = [], 1, len(text)
    while depth > 0:
        i, line = skip_blanks(text, i, line)
        if i >= size:
            break
        char = text[i]
        if char == "(":
            depth += 1
            i += 1
        elif char == ")":
            depth -= 1
            i += 1
        elif char == '"':
            i += 1
            value = []
            while i < size and text[i] != '"':
                if text[i] == "\\" and i + 1 < size:
                    i += 1
                if text[i] == "\n":
                    line += 1
                value.append(text[i])
                i += 1
            arguments.append("".join(value))
            i += 1
        else:
            start = i
            while i < size and not text[i].isspace() and text[i] not in '()#"':
                i += 1
            arguments.append(text[start:i])
    return arguments, i, line


class BuildReader:
    """Reads the targets of the build's CMake files under src/ and tests/."""

    VARIABLE = re.compile(r"\$\{([A-Za-z0-9_]+)\}")

    def __init__(self, top):
        self.top = top
        self.targets = {}
        self.links = []  # (target, keyword, linked, where), attached once every file is read
        self.problems = []

    def read(self):
        for path in cmake_files(self.top):
            with open(os.path.join(self.top, path), encoding="utf-8", errors="replace") as file:
                self.read_file(path, file.read())
        # Links are attached once every file is read: a file may link a target another defines.
        for name, keyword, item, where in self.links:
            target = self.targets.get(name)
            if target is None:
                self.problems.append(f"{where}: links for {name}, which no CMake file of src/ or tests/ defines")
            else:
                target.links.append((keyword, item))
        return self.targets, self.problems

    def read_file(self, path, text):
        folder = os.path.dirname(path)
        variables = {"CMAKE_SOURCE_DIR": [TOP_MARK], "CMAKE_CURRENT_SOURCE_DIR": [TOP_MARK + "/" + folder]}
        # The body of a function or macro runs where it is called, with its own arguments: the
        # calls this reader knows are read instead (vorlen_test_suite).
        in_definition = 0
        for command, arguments, line in cmake_commands(text):
            where = f"{path}:{line}"
            if command in ("function", "macro"):
                in_definition += 1
            elif command in ("endfunction", "endmacro"):
                in_definition -= 1
            elif in_definition:
                continue
            elif command == "set" and arguments:
                variables[arguments[0]] = [value for argument in arguments[1:] for value in self.expand(argument, variables, None)]
            elif command == "file" and len(arguments) >= 2 and arguments[0] in ("GLOB", "GLOB_RECURSE"):
                self.read_glob(arguments, folder, variables, where)
            elif command == "list" and len(arguments) >= 2 and arguments[0] in ("REMOVE_ITEM", "APPEND"):
                items = [item for argument in arguments[2:] for item in self.expand(argument, variables, where)]
                if arguments[0] == "APPEND":
                    variables.setdefault(arguments[1], []).extend(items)
                else:
                    removed = {self.path_in(folder, item) for item in items if isinstance(item, str)}
                    variables[arguments[1]] = [entry for entry in variables.get(arguments[1], [])
                                               if isinstance(entry, tuple) or self.path_in(folder, entry) not in removed]
                    variables.setdefault(REMOVED_MARK + arguments[1], []).extend(removed)
            elif command in ("add_library", "add_executable") and arguments:
                self.add_target(command == "add_library", arguments, folder, variables, where)
            elif command == "vorlen_test_suite" and len(arguments) >= 2:
                self.add_test_suite(arguments, folder, variables, where)
            elif command == "target_link_libraries" and arguments:
                self.add_links(arguments[0], arguments[1:], variables, where)

    def read_glob(self, arguments, folder, variables, where):
        """file(GLOB|GLOB_RECURSE VARIABLE [options] patterns...): the patterns, kept as such."""
        recursive = arguments[0] == "GLOB_RECURSE"
        patterns, skip = [], False
        for argument in arguments[2:]:
            if skip:
                skip = False
            elif argument in ("LIST_DIRECTORIES", "RELATIVE"):
                skip = True
            elif argument not in ("CONFIGURE_DEPENDS", "FOLLOW_SYMLINKS"):
                patterns.extend(self.expand(argument, variables, where))
        variables[arguments[1]] = [("glob", self.path_in(folder, pattern), recursive) for pattern in patterns]

    def expand(self, argument, variables, where):
        """The values an argument stands for, its ${VARIABLE}s replaced; a variable this reader
        does not know is a problem when `where` is given (a source or link it cannot follow)."""
        names = self.VARIABLE.findall(argument)
        if not names:
            return [argument]
        if argument.startswith("${") and argument.endswith("}") and len(names) == 1 and argument == "${" + names[0] + "}":
            if names[0] in variables:
                return list(variables[names[0]])
        text = argument
        for name in names:
            values = variables.get(name)
            if values is None or len(values) != 1 or not isinstance(values[0], str):
                if where:
                    self.problems.append(f"{where}: cannot follow {argument}")
                return []
            text = text.replace("${" + name + "}", values[0])
        return [text]

    @staticmethod
    def path_in(folder, path):
        """A path named in a CMake file of `folder`, from the top: relative paths are the folder's."""
        if path == TOP_MARK or path.startswith(TOP_MARK + "/"):
            path = path[len(TOP_MARK) + 1:]
        else:
            path = os.path.join(folder, path)
        return os.path.normpath(path) if path else ""

    def new_target(self, name, is_library, where):
        if name in self.targets:
            self.problems.append(f"{where}: {name} is defined twice (first at {self.targets[name].defined_in})")
        target = Target(name, is_library, where)
        self.targets[name] = target
        return target

    def add_target(self, is_library, arguments, folder, variables, where):
        if "IMPORTED" in arguments or "ALIAS" in arguments:
            return
        target = self.new_target(arguments[0], is_library, where)
        for argument in arguments[1:]:
            if argument in LIBRARY_KINDS or argument in TARGET_OPTIONS:
                continue
            for item in self.expand(argument, variables, where):
                if isinstance(item, tuple):
                    target.sources.append(item)
                else:
                    target.sources.append(("file", self.path_in(folder, item)))
            name = self.VARIABLE.fullmatch(argument)
            if name:
                target.removed.update(variables.get(REMOVED_MARK + name.group(1), []))

    def add_test_suite(self, arguments, folder, variables, where):
        """vorlen_test_suite(NAME DIRECTORY LIBRARIES libraries... [LABELS labels...]
        [PROCESS_PER_TEST suites...]): a program of DIRECTORY/*.cpp linking the libraries privately."""
        directories = self.expand(arguments[1], variables, where)
        if len(directories) != 1:
            return
        target = self.new_target(arguments[0], False, where)
        target.sources.append(("glob", os.path.join(self.path_in(folder, directories[0]), "*.cpp"), False))
        libraries, keyword = [], None
        for argument in arguments[2:]:
            if argument in ("LIBRARIES", "LABELS", "PROCESS_PER_TEST"):
                keyword = argument
            elif keyword == "LIBRARIES":
                libraries.append(argument)
        self.add_links(target.name, ["PRIVATE"] + libraries, variables, where)

    def add_links(self, name, arguments, variables, where):
        keyword = ""
        for argument in arguments:
            if argument in LINK_KEYWORDS:
                keyword = argument
                continue
            for item in self.expand(argument, variables, where):
                if isinstance(item, str):
                    self.links.append((name, keyword, item, where))


def cmake_files(top):
    """The CMake files that define targets: CMakeLists.txt under src/ and tests/, .cmake under src/."""
    found = []
    for root in ("src", "tests"):
        for folder, subfolders, files in os.walk(os.path.join(top, root)):
            subfolders.sort()
            for name in sorted(files):
                if name == "CMakeLists.txt" or (root == "src" and name.endswith(".cmake")):
                    found.append(os.path.relpath(os.path.join(folder, name), top))
    return found


def read_build(top):
    """(targets, problems): the targets of the build's CMake files, by name."""
    return BuildReader(top).read()


def own_links(targets, name):
    """The targets of ours that `name` links, whatever the keyword."""
    return [linked for _, linked in targets[name].links if linked in targets]


def visible(targets):
    """Target -> the targets whose headers its own files may include (itself included)."""
    passed_on = {}

    def passes_on(name, path):
        # The target and what it hands on to whoever links it.
        if name in path:
            raise ValueError("the links form a cycle: " + " -> ".join(path[path.index(name):] + [name]))
        if name not in passed_on:
            seen = {name}
            for keyword, linked in targets[name].links:
                if keyword in PASSED_ON and linked in targets:
                    seen |= passes_on(linked, path + [name])
            passed_on[name] = seen
        return passed_on[name]

    result = {}
    for name, target in targets.items():
        seen = {name}
        for keyword, linked in target.links:
            if keyword in SEEN_BY_OWN and linked in targets:
                seen |= passes_on(linked, [name])
        result[name] = seen
    return result


def check_graph(targets):
    """Problems of the graph itself: cycles, and libraries that link the root."""
    problems = []
    try:
        find_cycle(targets)
        visible(targets)
    except ValueError as error:
        problems.append(str(error))
    for name, target in targets.items():
        if target.is_library and ROOT in own_links(targets, name):
            problems.append(f"{name} links {ROOT}: no library may (at {target.defined_in})")
    return problems


def find_cycle(targets):
    """Raises ValueError naming a cycle of links, whatever their keywords."""
    done = set()

    def visit(name, path):
        if name in path:
            raise ValueError("the links form a cycle: " + " -> ".join(path[path.index(name):] + [name]))
        if name in done:
            return
        for linked in own_links(targets, name):
            visit(linked, path + [name])
        done.add(name)

    for name in targets:
        visit(name, [])


def owners(targets, path):
    """The targets that build `path` (from the top): those that compile it, or for a header those
    that would compile a source of its name beside it."""
    stem = os.path.splitext(path)[0]
    candidates = [path] + [stem + suffix for suffix in SOURCE_SUFFIXES if stem + suffix != path]
    return sorted(name for name, target in targets.items() if any(target.compiles(candidate) for candidate in candidates))


def resolve(include, including_file, top):
    """The file (from the top) that an include names, found as the build finds it: beside the
    including file first, then under src/ and tests/. None when it is none of ours (a header the
    build generates, say)."""
    candidates = [os.path.join(os.path.dirname(including_file), include),
                  os.path.join("src", include), os.path.join("tests", include)]
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(top, candidate)):
            return candidate
    return None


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


def check(top):
    """(problems, edges): one line per problem of the build's graph, per include that goes against
    the links or per file that no target builds, and the set of (target, included library) pairs
    seen."""
    targets, problems = read_build(top)
    graph_problems = check_graph(targets)
    if graph_problems:
        return problems + graph_problems, set()
    seen = visible(targets)
    everything_but_root = set(targets) - {ROOT}
    edges = set()
    owned = {}

    def owners_of(path):
        if path not in owned:
            owned[path] = owners(targets, path)
        return owned[path]

    for path in source_files(top):
        if path.startswith(TEST_SUPPORT):
            names, allowed = ["test support"], everything_but_root
        else:
            names = owners_of(path)
            if not names:
                problems.append(f"{path}: no target of the build compiles it")
                continue
            # A file built into two targets must be right for each.
            allowed = set.intersection(*(seen[name] for name in names))
        what = ", ".join(names)
        for number, include in includes_of(path, top):
            target = resolve(include, path, top)
            if target is None or not target.startswith("src/"):
                continue
            included = owners_of(target)
            if not included:
                problems.append(f"{path}:{number}: includes {include}, which no target of the build compiles")
                continue
            for library in included:
                edges.add((what, library))
            if not any(library in allowed for library in included):
                problems.append(f"{path}:{number}: includes {include} ({what} does not link {', '.join(included)})")
    return problems, edges


def main(arguments):
    problems, edges = check(TOP)
    if "--graph" in arguments:
        for source in sorted({source for source, _ in edges}):
            targets = sorted(target for edge_source, target in edges if edge_source == source and target != source)
            print(f"{source}: {' '.join(targets)}")
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-layers: {len(problems)} problem(s) with the includes and the links")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
