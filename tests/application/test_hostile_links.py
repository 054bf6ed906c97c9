"""A "vorlen://" link to an archive that lies about its size, opened on a small file system, is
refused with an alert after a few megabytes, and one of many small bombs before it writes a byte;
neither leaves a file behind, and the application runs on."""

import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from app_fixture import Sandbox, application_windows, wait_for, window_size, setUpModule, tearDownModule

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "support")


def serve_folder(folder):
    """A loopback HTTP server for the files of `folder`; answers (server, base address)."""

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *arguments, **keywords):
            super().__init__(*arguments, directory=folder, **keywords)

        def log_message(self, *arguments):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"127.0.0.1:{server.server_address[1]}"


class SmallFileSystem:
    """A file system of `megabytes` of its own (tmpfs with a size), mounted on a fresh folder;
    raises unittest.SkipTest where this sandbox may not mount."""

    def __init__(self, megabytes):
        self.path = tempfile.mkdtemp(prefix="vorlen-small-disk-")
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={megabytes}m", "tmpfs", self.path],
                                 capture_output=True, text=True, check=False)
        if mounted.returncode != 0:
            os.rmdir(self.path)
            raise unittest.SkipTest("cannot mount a small file system here: " + mounted.stderr.strip())

    def used(self):
        stats = os.statvfs(self.path)
        return (stats.f_blocks - stats.f_bfree) * stats.f_frsize

    def close(self):
        subprocess.run(["umount", "-l", self.path], check=False)
        os.rmdir(self.path)


class PeakWatcher:
    """Samples a file system's use on a thread of its own and keeps the highest value."""

    def __init__(self, disk):
        self.disk = disk
        self.peak = disk.used()
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            self.peak = max(self.peak, self.disk.used())
            time.sleep(0.002)

    def stop(self):
        self.running = False
        self.thread.join()
        return self.peak


class HostileLinkTests(unittest.TestCase):
    def test_a_lying_archive_on_a_small_disk_is_refused_and_leaves_nothing(self):
        disk = SmallFileSystem(300)
        served = tempfile.mkdtemp(prefix="vorlen-served-")
        server = None
        app = None
        sandbox = None
        try:
            # 200 MB of zeros that the archive's headers call 1,000 bytes.
            subprocess.run([sys.executable, os.path.join(SUPPORT, "hostile_zip.py"), "lying", os.path.join(served, "bomb.zip")],
                           check=True)
            server, host = serve_folder(served)
            previous = tempfile.tempdir
            tempfile.tempdir = disk.path
            try:
                sandbox = Sandbox()
            finally:
                tempfile.tempdir = previous
            before = disk.used()
            watcher = PeakWatcher(disk)
            app = sandbox.launch(f"vorlen://{host}/bomb.zip")
            refused = wait_for(lambda: "Unzip failed" in sandbox.output(app) or app.poll() is not None)
            # The alert (as wide as the link's window, 420 by 110, and taller) shows.
            alerted = wait_for(lambda: [window for window in application_windows(app.pid)
                                        if (window_size(window) or (0, 0))[0] == 420 and window_size(window)[1] > 110])
            peak = watcher.stop()
            output = sandbox.output(app)
            self.assertTrue(refused, output)
            self.assertIn("expands more than 100 times", output)
            self.assertTrue(alerted, output)
            self.assertIsNone(app.poll(), output)
            self.assertLess(peak - before, 60 << 20, f"{(peak - before) >> 20} MB written")
            # Neither the refused archive nor anything unpacked is left.
            self.assertTrue(wait_for(lambda: os.listdir(sandbox.downloads) == []), os.listdir(sandbox.downloads))
            leftovers = [os.path.join(folder, name) for folder, names, _ in os.walk(sandbox.env["TMPDIR"]) for name in names
                         if name.startswith("vorlen-link")]
            self.assertEqual(leftovers, [])
        finally:
            if server is not None:
                server.shutdown()
                server.server_close()
            if sandbox is not None:
                sandbox.close(*([app] if app is not None else []))
            shutil.rmtree(served, ignore_errors=True)
            disk.close()

    def test_an_archive_of_many_small_bombs_is_refused_before_it_writes(self):
        # 2,000 entries of 1 MiB of zeros in 2.3 MB: each within the rule for one entry, together
        # 2 GiB.
        served = tempfile.mkdtemp(prefix="vorlen-served-")
        server = None
        app = None
        sandbox = Sandbox()
        try:
            subprocess.run([sys.executable, os.path.join(SUPPORT, "hostile_zip.py"), "many-zeros", os.path.join(served, "bombs.zip")],
                           check=True)
            server, host = serve_folder(served)
            app = sandbox.launch(f"vorlen://{host}/bombs.zip")
            refused = wait_for(lambda: "Unzip failed" in sandbox.output(app) or app.poll() is not None)
            alerted = wait_for(lambda: [window for window in application_windows(app.pid)
                                        if (window_size(window) or (0, 0))[0] == 420 and window_size(window)[1] > 110])
            output = sandbox.output(app)
            self.assertTrue(refused, output)
            self.assertIn("the archive expands more than 20 times its own size", output)
            self.assertTrue(alerted, output)
            self.assertIsNone(app.poll(), output)
            self.assertTrue(wait_for(lambda: os.listdir(sandbox.downloads) == []), os.listdir(sandbox.downloads))
            unpacked = [os.path.join(folder, name) for folder, _, names in os.walk(sandbox.env["TMPDIR"]) for name in names
                        if name.startswith("zeros-")]
            self.assertEqual(unpacked, [])
        finally:
            if server is not None:
                server.shutdown()
                server.server_close()
            sandbox.close(*([app] if app is not None else []))
            shutil.rmtree(served, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
