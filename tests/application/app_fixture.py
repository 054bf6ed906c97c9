"""Starts the application program as a user would, finds its windows with xdotool and its
children in /proc, and waits for conditions with a bound (never a fixed pause).

Each test module runs on an X server of its own with a window manager (`setUpModule`), so that
windows are framed, placed, focused and closed as on a desktop, and modules can run side by side."""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


# The bound of every wait: generous, since it only ends a wait whose condition never comes, and a
# loaded two-core machine running a sanitizer build can take tens of seconds to show a window.
DEFAULT_BOUND = 120.0


def wait_for(condition, bound=DEFAULT_BOUND, step=0.05):
    """Polls `condition` until it answers something true or `bound` seconds have passed. Between
    two looks it rests at least as long as the last look took, so that a costly look (a screenshot
    searched pixel by pixel) never takes more than half a core from the program under test."""
    began = time.monotonic()
    deadline = began + bound
    looks = 0
    while True:
        started = time.monotonic()
        value = condition()
        looks += 1
        if value:
            return value
        if time.monotonic() > deadline:
            # The caller's assertion says what went wrong; this says which wait gave up and after how
            # long, so that a failure on a loaded machine can be told from one where the program
            # never did what was asked.
            print(f"wait_for: gave up after {time.monotonic() - began:.1f} s (bound {bound:g} s, {looks} looks) "
                  f"waiting for {_describe(condition)}", file=sys.stderr, flush=True)
            return value
        time.sleep(max(step, time.monotonic() - started))


def _describe(condition):
    """Where a waited-for condition is written: its function's name, file and line."""
    code = getattr(condition, "__code__", None)
    if code is None:
        return repr(condition)
    return f"{getattr(condition, '__qualname__', code.co_name)} at {os.path.basename(code.co_filename)}:{code.co_firstlineno}"


class PrivateDisplay:
    """A virtual X server (Xvfb, on a display number it picks itself) with the Openbox window
    manager on it; ended with `close`."""

    def __init__(self, size="1280x1024"):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{size}x24",
                                        "-nolisten", "tcp"], pass_fds=(write_end,),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end, "r") as announced:
            number = announced.readline().strip()
        if not number:
            self.server.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"
        env = dict(os.environ, DISPLAY=self.name)
        # The manager is ready once it names its check window on the root window. One that ends
        # before that (seen once when many displays started at the same moment) is started again;
        # what it said goes into the error when it never comes up.
        said = ""
        self.window_manager = None
        for _ in range(3):
            with tempfile.TemporaryFile() as errors:
                self.window_manager = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdin=subprocess.DEVNULL,
                                                       stdout=subprocess.DEVNULL, stderr=errors)
                managed = wait_for(lambda: "window id #" in subprocess.run(
                    ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True, text=True,
                    check=False).stdout or self.window_manager.poll() is not None)
                if managed and self.window_manager.poll() is None:
                    return
                errors.seek(0)
                said = errors.read().decode("utf-8", "replace")
            self.window_manager.kill()
            self.window_manager.wait()
        self.close()
        raise RuntimeError("the window manager did not start: " + said)

    def close(self):
        for process in (self.window_manager, self.server):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(30)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


_display = None
_display_before = None


def setUpModule():
    """Gives the test module its own display with a window manager; a test module imports it
    (`from app_fixture import setUpModule, tearDownModule`) for unittest to call it."""
    global _display, _display_before
    _display = PrivateDisplay()
    _display_before = os.environ.get("DISPLAY")
    os.environ["DISPLAY"] = _display.name


def close_open_sandboxes():
    """Closes every sandbox no test closed, ending the programs launched there that still run: a
    test that failed between a launch and the `finally` that closes its sandbox leaves them."""
    for sandbox in list(_open_sandboxes):
        leftovers = [process for process in sandbox.launched if process.poll() is None]
        if leftovers:
            print(f"app_fixture: ending {len(leftovers)} program(s) a test left running "
                  f"({', '.join(str(process.pid) for process in leftovers)})", file=sys.stderr, flush=True)
        sandbox.close()


def tearDownModule():
    global _display
    # While the display is still there for the programs to end on.
    close_open_sandboxes()
    if _display_before is None:
        os.environ.pop("DISPLAY", None)
    else:
        os.environ["DISPLAY"] = _display_before
    if _display is not None:
        _display.close()
        _display = None


# Debian's interpreter, whose GObject bindings python3-gi installs (the one that runs the tests
# may be another).
SYSTEM_PYTHON = "/usr/bin/python3"

_OTHER_PROGRAM = r"""
import sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title=sys.argv[1])
window.set_default_size(240, 120)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""


class OtherProgram:
    """A window of another program on the display, for a test to turn to as a user turns from
    this application to another one; ended with `close`."""

    def __init__(self, title="Another program"):
        self.title = title
        self.process = subprocess.Popen([SYSTEM_PYTHON, "-c", _OTHER_PROGRAM, title], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        found = wait_for(lambda: windows_named(f"^{title}$", self.process.pid))
        if not found:
            self.close()
            raise RuntimeError("the other program showed no window")
        self.window = found[0]

    def activate(self):
        """Raises the window and gives it the focus through the window manager."""
        return subprocess.run(["xdotool", "windowactivate", "--sync", self.window], capture_output=True,
                              check=False).returncode == 0

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()

    # As a context: the other program has the focus for the body of the `with` statement.
    def __enter__(self):
        if not self.activate():
            self.close()
            raise AssertionError("the other program's window did not take the focus")
        return self

    def __exit__(self, *exception):
        self.close()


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


def _search(*criteria):
    # xdotool gives up the whole search with an X error when a window it is reading is destroyed
    # meanwhile (the window a test has just closed), and then lists nothing: the search is made again.
    for _ in range(20):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", *criteria], capture_output=True, text=True,
                                check=False)
        if "X Error" not in result.stderr:
            break
    return [line for line in result.stdout.split() if line]


def program_windows(pid):
    """Every shown window of the process with a class: pop-up menus and pop-overs too, which no
    window manager frames."""
    return _search("--pid", str(pid), "--class", ".")


def menus_shown(pid):
    """The process's menu windows that are shown (a menu bar's menus, pop-up menus)."""
    def is_menu(window):
        kind = subprocess.run(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"], capture_output=True, text=True, check=False).stdout
        return "_MENU" in kind
    return {window for window in program_windows(pid) if is_menu(window)}


def windows_named(pattern, pid=None):
    """The visible client windows whose title matches `pattern`: windows with a class, so that
    the frames the window manager draws around them (which carry the client's process id) are not
    counted."""
    named = _search(*(["--pid", str(pid)] if pid is not None else []), "--name", pattern)
    with_class = set(_search("--class", "."))
    return [window for window in named if window in with_class]


# Sandboxes not closed yet, and so the programs they launched: the module's end closes them.
_open_sandboxes = []


def end_program(process):
    """Ends a launched program as the desktop does at logout (SIGTERM, which lets it end its own
    children), and kills it only when it has not ended within the bound."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(DEFAULT_BOUND)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Sandbox:
    """A home of its own (data, configuration, temporary files) and, when asked, a resource
    folder whose preview server is replaced."""

    def __init__(self, server_script=None, defaults=None, info=None, scripts=None):
        self.root = tempfile.mkdtemp(prefix="vorlen-app-")
        self.launched = []
        _open_sandboxes.append(self)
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
        # A resource folder of its own when the preview server, another resource script
        # (`scripts`: text by path inside the resources, "vorlenps/run.py") or settings of
        # Info.json (`info`, merged over the build's) are replaced; everything else links to the
        # build's.
        scripts = dict(scripts or {})
        if server_script is not None:
            scripts["python/run.py"] = server_script
        if scripts or info is not None:
            resources = os.path.join(self.root, "Resources")
            os.makedirs(resources)
            original = os.environ["VORLEN_RESOURCES"]
            folders = {path.split("/")[0] for path in scripts}
            replaced = folders | ({"Info.json"} if info is not None else set())
            for entry in os.listdir(original):
                if entry not in replaced:
                    os.symlink(os.path.join(original, entry), os.path.join(resources, entry))
            for folder in folders:
                os.makedirs(os.path.join(resources, folder))
                for entry in os.listdir(os.path.join(original, folder)):
                    if f"{folder}/{entry}" not in scripts:
                        os.symlink(os.path.join(original, folder, entry), os.path.join(resources, folder, entry))
            for path, text in scripts.items():
                with open(os.path.join(resources, path), "w", encoding="utf-8") as out:
                    out.write(text)
            if info is not None:
                with open(os.path.join(original, "Info.json"), encoding="utf-8") as stored:
                    settings = json.load(stored)
                settings.update(info)
                with open(os.path.join(resources, "Info.json"), "w", encoding="utf-8") as out:
                    json.dump(settings, out)
            self.env["VORLEN_RESOURCE_DIR"] = resources

    def record_desktop_opens(self):
        """Puts a stand-in for xdg-open first on the program's PATH: it records each address or
        file the program asks the desktop to open, one a line, in the file whose path this
        answers."""
        record = os.path.join(self.root, "opened.log")
        tools = os.path.join(self.root, "bin")
        os.makedirs(tools, exist_ok=True)
        opener = os.path.join(tools, "xdg-open")
        with open(opener, "w", encoding="utf-8") as out:
            out.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{record}'\n")
        os.chmod(opener, 0o755)
        self.env["PATH"] = tools + os.pathsep + self.env.get("PATH", "")
        return record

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
        self.launched.append(process)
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
        """Ends `processes`, and any other program launched here that still runs, then removes the
        sandbox."""
        for process in [*processes, *self.launched]:
            end_program(process)
            process.log.close()
        shutil.rmtree(self.root, ignore_errors=True)
        if self in _open_sandboxes:
            _open_sandboxes.remove(self)


def press_keys(window, keys):
    """Activates `window` through the window manager (once it can take the focus) and types `keys`
    into it."""
    focused = wait_for(lambda: subprocess.run(["xdotool", "windowactivate", "--sync", window], capture_output=True,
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
