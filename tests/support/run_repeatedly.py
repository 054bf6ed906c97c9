#!/usr/bin/env python3
"""Runs one test program many times, several at once, and fails when any run fails.

    run_repeatedly.py --runs 50 --jobs 8 PROGRAM [ARGUMENT ...]

A fault that shows only when a process ends while other work is still in flight (a queued block
or a worker calling into an object that static destructors have already taken down) shows up in
a fraction of runs, and more often on a busy machine: many runs side by side make it likely that
one of them meets it. Each failing run's exit status and the end of its output are printed.
"""

import argparse
import concurrent.futures
import subprocess
import sys

# Text that a run prints only when its teardown went wrong, even if its exit status hides it.
FATAL_MARKERS = ("pure virtual method called", "terminate called", "AddressSanitizer", "runtime error:")


def run_once(command):
    completed = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               errors="replace")
    output = completed.stdout
    if completed.returncode != 0 or any(marker in output for marker in FATAL_MARKERS):
        return completed.returncode, output
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=50)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    arguments = parser.parse_args()

    with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
        failures = [failure for failure in pool.map(lambda _: run_once(arguments.command), range(arguments.runs))
                    if failure is not None]
    for status, output in failures:
        print(f"--- a run ended with status {status}; its last lines:")
        print("\n".join(output.splitlines()[-30:]))
    print(f"{arguments.runs - len(failures)} of {arguments.runs} runs ended cleanly")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
