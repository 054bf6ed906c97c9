#!/usr/bin/env python3
"""Writes the CTest tests of a GoogleTest program: one per test suite (the tests of one fixture or
one TEST name), which runs the suite's tests in one process of the program.

    list_test_suites.py --program PATH --output FILE --working-directory DIR
                        [--seconds-per-test N] [--label L]... [--environment NAME=VALUE]...
                        [--wrapper ARGUMENT]... [--process-per-test SUITE]...

A sanitized test program spends about a second of a core starting and ending (loading, registering
its globals with AddressSanitizer, the leak check at exit) whatever it tests: one process per test
spent most of a run's time on that for the short tests. A suite's tests share their fixture's code
and set-up, so they share a process; each suite still runs in a process of its own, beside the
others. A test runs alone with the program itself: PROGRAM --gtest_filter=SUITE.TEST.

Each suite's time-out is the time-out of one test times its number of tests: a bound for a hang,
never shorter per test than before. Disabled tests are left out (GoogleTest skips them unless
asked); a suite whose every test is disabled is a disabled CTest test. A run whose every test
skipped itself exits with 77 (tests/support/TestMain.cpp), which CTest shows as skipped.

A suite whose tests need a fresh process each (one that sets up state the process keeps, such as a
D-Bus connection made once) is named with --process-per-test: each of its tests is then a CTest
test of its own, SUITE.TEST, in a process of its own."""

import argparse
import subprocess
import sys


def parse_listing(text):
    """[(suite, [test, ...])] in the program's order, from the output of --gtest_list_tests."""
    suites = []
    for line in text.splitlines():
        if not line.strip() or line.startswith("Running main()"):
            continue
        if not line.startswith(" "):
            # "Suite." or "Prefix/Suite/0.  # TypeParam = int"
            suites.append((line.split("#", 1)[0].strip().rstrip("."), []))
        elif suites:
            # "  Test" or "  Test/0  # GetParam() = ..."
            suites[-1][1].append(line.split("#", 1)[0].strip())
    return [(suite, tests) for suite, tests in suites if tests]


def bracket(text):
    """`text` as a CMake bracket argument, whatever brackets it holds."""
    level = 0
    while f"]{'=' * level}]" in text:
        level += 1
    return f"[{'=' * level}[{text}]{'=' * level}]"


def ctest_script(program, suites, working_directory, seconds_per_test, labels, environment, wrapper,
                 process_per_test=()):
    # (CTest name, filter, number of enabled tests) for each process.
    runs = []
    for suite, tests in suites:
        enabled = [test for test in tests if not test.startswith("DISABLED_") and not suite.startswith("DISABLED_")]
        if suite in process_per_test:
            runs += [(f"{suite}.{test}", f"{suite}.{test}", 1 if test in enabled else 0) for test in tests]
        else:
            runs.append((suite, f"{suite}.*", len(enabled)))
    lines = []
    for test_name, test_filter, enabled in runs:
        name = bracket(test_name)
        command = " ".join(bracket(argument) for argument in [*wrapper, program, f"--gtest_filter={test_filter}"])
        lines.append(f"add_test({name} {command})")
        properties = [
            f"WORKING_DIRECTORY {bracket(working_directory)}",
            f"TIMEOUT {seconds_per_test * max(1, enabled)}",
            "SKIP_RETURN_CODE 77",
        ]
        if labels:
            properties.append(f"LABELS {bracket(';'.join(labels))}")
        if environment:
            properties.append(f"ENVIRONMENT {bracket(';'.join(environment))}")
        if not enabled:
            properties.append("DISABLED TRUE")
        lines.append(f"set_tests_properties({name} PROPERTIES {' '.join(properties)})")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--working-directory", required=True)
    parser.add_argument("--seconds-per-test", type=int, default=300)
    parser.add_argument("--label", action="append", default=[])
    parser.add_argument("--environment", action="append", default=[])
    parser.add_argument("--wrapper", action="append", default=[])
    parser.add_argument("--process-per-test", action="append", default=[])
    arguments = parser.parse_args()
    # Listing needs no display: the program runs without the wrapper.
    listing = subprocess.run([arguments.program, "--gtest_list_tests"], cwd=arguments.working_directory,
                             capture_output=True, text=True, timeout=600, check=False)
    if listing.returncode != 0:
        sys.stderr.write(f"{arguments.program} --gtest_list_tests failed ({listing.returncode}):\n"
                         f"{listing.stdout}{listing.stderr}")
        return 1
    suites = parse_listing(listing.stdout)
    script = ctest_script(arguments.program, suites, arguments.working_directory, arguments.seconds_per_test,
                          arguments.label, arguments.environment, arguments.wrapper, set(arguments.process_per_test))
    with open(arguments.output, "w", encoding="utf-8") as out:
        out.write(script)
    return 0


if __name__ == "__main__":
    sys.exit(main())
