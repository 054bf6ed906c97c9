"""Starts the application program as a user would, finds its windows with xdotool and its
children in /proc, and waits for conditions with a bound (never a fixed pause)."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time


def wait_for(condition, bound=20.0, step=0.05):
    """Polls `condition` until it answers something true or `bound` seconds have passed."""
    deadline = time.monotonic() + bound
    while True:
        value = condition()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


def children_of(pid):
    """The process ids whose parent is `pid`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def is_alive(pid):
    """Whether the process exists and is not a zombie."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8", errors="replace") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def windows_named(pattern, pid=None):
    command = ["xdotool", "search", "--onlyvisible"]
    if pid is not None:
        command += ["--pid", str(pid)]
    command += ["--name", pattern]
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    return [line for line in result.stdout.split() if line]


class Sandbox:
    """A home of its own (data, configuration, temporary files) and, when asked, a resource
    folder whose preview server is replaced."""

    def __init__(self, server_script=None, defaults=None):
        self.root = tempfile.mkdtemp(prefix="vorlen-app-")
        self.env = dict(os.environ)
        # A sanitizer build checks the program for memory errors; the toolkit's caches held until
        # exit are not leaks of ours, and a leak report would change the exit status under test.
        self.env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"):
            path = os.path.join(self.root, name.lower())
            os.makedirs(path)
            self.env[name] = path
        # Downloads (of linked projects) land in the sandbox, never in the user's own folder.
        self.downloads = os.path.join(self.root, "Downloads")
        os.makedirs(self.downloads)
        with open(os.path.join(self.env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w", encoding="utf-8") as out:
            out.write(f'XDG_DOWNLOAD_DIR="{self.downloads}"\n')
        # No usage reports are sent from tests, whatever the build's settings, unless a test gives
        # user defaults of its own.
        self.defaults_file = os.path.join(self.env["XDG_CONFIG_HOME"], "Vorlen Davuve", "UserDefaults.json")
        os.makedirs(os.path.dirname(self.defaults_file))
        with open(self.defaults_file, "w", encoding="utf-8") as out:
            json.dump({"NRDataCollectionDisabled": True} if defaults is None else defaults, out)
        if server_script is not None:
            resources = os.path.join(self.root, "Resources")
            os.makedirs(resources)
            original = os.environ["VORLEN_RESOURCES"]
            for entry in os.listdir(original):
                if entry != "python":
                    os.symlink(os.path.join(original, entry), os.path.join(resources, entry))
            os.makedirs(os.path.join(resources, "python"))
            for entry in os.listdir(os.path.join(original, "python")):
                if entry != "run.py":
                    os.symlink(os.path.join(original, "python", entry), os.path.join(resources, "python", entry))
            with open(os.path.join(resources, "python", "run.py"), "w", encoding="utf-8") as out:
                out.write(server_script)
            self.env["VORLEN_RESOURCE_DIR"] = resources

    def stored_defaults(self):
        """The user defaults as the application last wrote them."""
        try:
            with open(self.defaults_file, encoding="utf-8") as stored:
                return json.load(stored)
        except (OSError, ValueError):
            return {}

    def launch(self, *arguments):
        log = open(os.path.join(self.root, f"app-{time.monotonic_ns()}.log"), "w+", encoding="utf-8")
        process = subprocess.Popen([os.environ["VORLEN_APP"], *arguments], env=self.env, stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=subprocess.STDOUT)
        process.log = log
        return process

    def projects_in_temporary_folder(self):
        """The ".vorlen" folders anywhere below this sandbox's temporary folder."""
        found = []
        for folder, subfolders, _ in os.walk(self.env["TMPDIR"]):
            found += [os.path.join(folder, name) for name in subfolders if name.endswith(".vorlen")]
        return found

    def output(self, process):
        process.log.flush()
        process.log.seek(0)
        return process.log.read()

    def close(self, *processes):
        for process in processes:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(15)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            process.log.close()
        shutil.rmtree(self.root, ignore_errors=True)


def press_keys(window, keys):
    """Gives `window` the focus (once it can take it) and types `keys` into it."""
    focused = wait_for(lambda: subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True,
                                              check=False).returncode == 0)
    assert focused, f"window {window} never took the focus"
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=True)



def window_size(window):
    """The window's width and height, or None."""
    result = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True, check=False)
    values = dict(line.split("=", 1) for line in result.stdout.split() if "=" in line)
    try:
        return int(values["WIDTH"]), int(values["HEIGHT"])
    except (KeyError, ValueError):
        return None


def root_size():
    result = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True, check=False)
    parts = result.stdout.split()
    return (int(parts[0]), int(parts[1])) if len(parts) == 2 else None


def application_windows(pid):
    """The visible windows of the process that are real windows: not the root window xdotool may
    list for any process, nor the 1-pixel helper windows of the toolkit."""
    screen = root_size()
    found = []
    for window in windows_named(".*", pid):
        size = window_size(window)
        if size and size != screen and size[0] > 1 and size[1] > 1:
            found.append(window)
    return found


def open_untitled(app):
    """A launch shows the welcome window: Control-N there makes an untitled project. Answers the
    project windows named "Untitled" (empty when none came)."""
    welcome = wait_for(lambda: application_windows(app.pid))
    assert welcome, "no window after the launch"
    press_keys(welcome[0], "ctrl+n")
    return wait_for(lambda: [window for window in windows_named("^Untitled$", app.pid) if window not in welcome])
