#!/usr/bin/env python3
"""Checks that the tree also compiles with clang, warnings as errors: every translation unit of a
build's compile database (the test build's by default) is compiled by clang++ with -fsyntax-only,
a few at a time. Prints each failing unit's diagnostics and exits non-zero when one fails.

    scripts/clang-check.py [build/test/compile_commands.json]

GCC builds the program; clang catches what GCC lets through (an override whose return type does
not match, say). Syntax only: code generation is the GCC build's job, so this costs a fraction of a
second build.
"""

import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

# Flags of the GCC build that mean nothing to a syntax check, or that only GCC knows.
DROPPED_PREFIXES = ("-fsanitize", "-fno-sanitize", "-fno-omit-frame-pointer", "-MD", "-MT", "-MF", "-g")
WARNINGS = ["-Werror", "-Wall", "-Wextra", "-Wno-unused-parameter"]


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


def check(entry):
    command = clang_command(entry)
    if command is None:
        return entry["file"], True, ""
    result = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True, check=False)
    return entry["file"], result.returncode == 0 and not result.stderr.strip(), result.stderr


def main():
    database = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build", "test",
                                                                  "compile_commands.json")
    with open(database, encoding="utf-8") as stored:
        entries = json.load(stored)
    failures = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for source, passed, diagnostics in pool.map(check, entries):
            if not passed:
                failures += 1
                print(f"clang: {source}\n{diagnostics}", flush=True)
    print(f"clang-check: {len(entries) - failures} of {len(entries)} translation units compile with clang, "
          "warnings as errors")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
