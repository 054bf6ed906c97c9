#!/usr/bin/env python3
"""Checks that the tree also compiles with clang, warnings as errors: every translation unit of a
build's compile database (the test build's by default) is compiled by clang++ with -fsyntax-only,
a few at a time. Prints each failing unit's diagnostics and exits non-zero when one fails.

    scripts/clang-check.py [build/test/compile_commands.json]

The test build of scripts/test.sh is a unity build: its database lists the batch units, each of
which includes its sources, so checking the units checks every source once while parsing the
headers they share once per batch instead of once per source. A warning in any one source fails
its unit and is printed with that source's name and line.

GCC builds the program; clang catches what GCC lets through (an override whose return type does
not match, say). Syntax only: code generation is the GCC build's job, so this costs a fraction of a
second build.

A unit that passed is remembered in a cache outside the build ($VORLEN_CLANG_CHECK_CACHE, else
$XDG_CACHE_HOME/vorlen-davuve/clang-check): its key is a hash of clang's version, the check's command
with the source folder taken out, and the contents of every file the unit includes (as the GCC
build's dependency records list them). A fresh clone of unchanged sources on the same machine so
skips the units that cannot have changed, as ccache skips their compiles; a unit whose key is not
known, or whose dependencies are not recorded, is checked.
"""

import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys

# Flags of the GCC build that mean nothing to a syntax check, or that only GCC knows.
DROPPED_PREFIXES = ("-fsanitize", "-fno-sanitize", "-fno-omit-frame-pointer", "-MD", "-MT", "-MF", "-g",
                    "-Wno-subobject-linkage", "-Wno-restrict")
WARNINGS = ["-Werror", "-Wall", "-Wextra", "-Wshadow", "-Wno-unused-parameter"]


def clang_command(entry):
    """The clang++ syntax check of one compile command (None for a file that is not C++)."""
    arguments = entry.get("arguments") or shlex.split(entry["command"])
    # A launcher (ccache, env) may come before the compiler: the compiler is the first argument
    # that names one.
    start = next((index for index, argument in enumerate(arguments)
                  if os.path.basename(argument) in ("c++", "g++", "clang++", "cc", "gcc", "clang")), None)
    if start is None:
        return None
    compiler = os.path.basename(arguments[start])
    if compiler in ("cc", "gcc", "clang"):
        return None
    command = ["clang++"]
    skip_next = False
    for argument in arguments[start + 1:]:
        if skip_next:
            skip_next = False
            continue
        if argument in ("-o", "-MT", "-MF"):
            skip_next = True
            continue
        if argument == "-c" or argument.startswith(DROPPED_PREFIXES):
            continue
        command.append(argument)
    return command + ["-fsyntax-only"] + WARNINGS


def object_of(entry):
    """The object file a compile command writes, as the build names it (relative to its folder)."""
    arguments = entry.get("arguments") or shlex.split(entry["command"])
    for index, argument in enumerate(arguments[:-1]):
        if argument == "-o":
            return arguments[index + 1]
    return None


def recorded_dependencies(build_directory):
    """Every object's included files, from ninja's dependency log: {object: [path, ...]}."""
    try:
        listing = subprocess.run(["ninja", "-C", build_directory, "-t", "deps"], capture_output=True, text=True,
                                 check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return {}
    dependencies = {}
    current = None
    for line in listing.splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            name, _, state = line.partition(": #deps")
            current = [] if state.rstrip().endswith("(VALID)") else None
            if current is not None:
                dependencies[name] = current
        elif current is not None:
            current.append(line.strip())
    return dependencies


class PassCache:
    """The keys of units that passed, one empty file per key."""

    def __init__(self, source_root, build_directory):
        base = os.environ.get("VORLEN_CLANG_CHECK_CACHE") or os.path.join(
            os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "vorlen-davuve", "clang-check")
        self.folder = base
        self.source_root = os.path.realpath(source_root)
        self.build_directory = build_directory
        self.dependencies = recorded_dependencies(build_directory)
        self.file_hashes = {}
        version = subprocess.run(["clang++", "--version"], capture_output=True, text=True, check=False).stdout
        self.version = version.splitlines()[0] if version else ""

    def file_hash(self, path):
        if path not in self.file_hashes:
            try:
                with open(path, "rb") as text:
                    self.file_hashes[path] = hashlib.sha256(text.read()).hexdigest()
            except OSError:
                self.file_hashes[path] = "missing"
        return self.file_hashes[path]

    def key(self, entry, command):
        """The unit's key, or None when what it includes is not known."""
        output = object_of(entry)
        included = self.dependencies.get(output) if output else None
        if not included:
            return None
        digest = hashlib.sha256()
        digest.update(self.version.encode())
        digest.update(" ".join(command).replace(self.source_root, "<source>").encode())
        for path in included:
            full = os.path.realpath(os.path.join(entry["directory"], path))
            shown = full.replace(self.source_root, "<source>")
            digest.update(shown.encode() + b"\0" + self.file_hash(full).encode() + b"\0")
        return digest.hexdigest()

    def passed(self, key):
        return key is not None and os.path.exists(os.path.join(self.folder, key[:2], key))

    def remember(self, key):
        if key is None:
            return
        try:
            os.makedirs(os.path.join(self.folder, key[:2]), exist_ok=True)
            open(os.path.join(self.folder, key[:2], key), "w", encoding="utf-8").close()
        except OSError:
            pass  # a cache that cannot be written only costs time


def check(entry, cache, key):
    command = clang_command(entry)
    if command is None:
        return entry["file"], True, ""
    if cache.passed(key):
        return entry["file"], True, ""
    result = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True, check=False)
    passed = result.returncode == 0 and not result.stderr.strip()
    if passed:
        cache.remember(key)
    return entry["file"], passed, result.stderr


def main():
    database = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build", "test",
                                                                  "compile_commands.json")
    with open(database, encoding="utf-8") as stored:
        entries = json.load(stored)
    failures = 0
    build_directory = os.path.dirname(os.path.abspath(database))
    source_root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    cache = PassCache(source_root, build_directory)
    # The file hashes are shared between the units: fill them before the threads read them.
    keys = []
    for entry in entries:
        command = clang_command(entry)
        keys.append(cache.key(entry, command) if command is not None else None)
    cached = sum(1 for key in keys if cache.passed(key))
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0)) or 2) as pool:
        for source, passed, diagnostics in pool.map(check, entries, [cache] * len(entries), keys):
            if not passed:
                failures += 1
                print(f"clang: {source}\n{diagnostics}", flush=True)
    print(f"clang-check: {len(entries) - failures} of {len(entries)} translation units compile with clang, "
          f"warnings as errors ({cached} unchanged since they last passed)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
