"""tests/support/with_private_display.sh, which runs each window test program on an Xvfb of its own:
the program gets a display of its own that it can use, its exit status comes back unchanged, and
the server ends with it, also when the wrapper itself is ended (as CTest ends a test past its
time-out)."""

import os
import shutil
import signal
import subprocess
import time
import unittest

REPOSITORY = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
WRAPPER = os.path.join(REPOSITORY, "tests", "support", "with_private_display.sh")
BOUND = 60


def server_socket(display):
    """The socket the X server of `display` listens on while it runs."""
    return f"/tmp/.X11-unix/X{display.lstrip(':')}"


def wait_until(condition, what):
    deadline = time.monotonic() + BOUND
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"waited {BOUND} s for {what}")
        time.sleep(0.05)


def is_alive(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


@unittest.skipUnless(shutil.which("Xvfb") and shutil.which("xprop"), "Xvfb and xprop are needed")
class PrivateDisplayTests(unittest.TestCase):
    def test_the_program_runs_on_a_display_of_its_own_which_ends_with_it(self):
        environment = dict(os.environ, DISPLAY=":4242")
        result = subprocess.run(["sh", WRAPPER, "sh", "-c", 'echo "$DISPLAY"; xprop -root _NET_SUPPORTED >/dev/null && exit 3'],
                                env=environment, capture_output=True, text=True, timeout=BOUND, check=False)
        display = result.stdout.strip()
        self.assertNotIn(display, ("", ":4242"), result.stderr)
        # xprop reached the server (it fails on a display it cannot open), and the status came back.
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertFalse(os.path.exists(server_socket(display)), "the X server outlived the program")

    def test_ending_the_wrapper_ends_the_program_and_the_server(self):
        # In a process group of its own, so that a failing test can end all of it.
        wrapper = subprocess.Popen(["sh", WRAPPER, "sh", "-c", 'echo "$DISPLAY $$"; exec sleep 600'],
                                   stdout=subprocess.PIPE, text=True, start_new_session=True)
        try:
            display, program = wrapper.stdout.readline().split()
            self.assertTrue(os.path.exists(server_socket(display)))
            wrapper.send_signal(signal.SIGTERM)
            self.assertNotEqual(wrapper.wait(BOUND), 0)
            wait_until(lambda: not is_alive(int(program)), "the program to end")
            wait_until(lambda: not os.path.exists(server_socket(display)), "the X server to end")
        finally:
            try:
                os.killpg(wrapper.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            wrapper.wait()
            wrapper.stdout.close()


if __name__ == "__main__":
    unittest.main()
