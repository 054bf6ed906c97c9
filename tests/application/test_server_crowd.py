"""Another process on this machine crowds the preview server: it holds hundreds of connections that
never send a byte and as many requests of its own as the server answers for others, opening each
again as soon as it is cut. The program changed on disk still reloads the project's preview (its
page, the page's scripts, the image the program shows) and tells the mirrors to reload: the
application's own requests are served, while the crowd's next one is refused."""

import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import unittest

import test_project_window as shared
from app_fixture import Sandbox, application_windows, wait_for, setUpModule, tearDownModule

HERE = os.path.dirname(os.path.abspath(__file__))
CROWD = os.path.join(HERE, "..", "server", "crowding_probe.py")
PREVIEW_PAGE = re.compile(r"^127\.0\.0\.1 GET (/[0-9a-f]{16}/Crowded\.vorlen/)\.temp\.html\?reloader=0 HTTP/1\.1 200$", re.M)
# Idle connections, and more API calls whose bodies trickle in than the server answers for other
# local processes at once (64).
CROWD_PLAN = [["127.0.0.1", "idle", 300], ["127.0.0.1", "trickled-body", 80]]
READY = re.compile(r'\{"signal": "ready", "url": "http://127\.0\.0\.1:(\d+)"\}')
PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c63f8cfc0f01f0005000201a5f2b8b90000000049454e44ae426082")


def get(port, path):
    """The status line of a GET without the application's key on a fresh connection, or "" when none
    comes."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=30) as connection:
            connection.sendall(b"GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" % path.encode())
            return connection.makefile("rb").readline().decode("latin-1").strip()
    except OSError:
        return ""


def served(log, path, statuses=(200, 304)):
    """Whether the log shows the application's GET of `path` (with or without a query) answered
    with one of `statuses`."""
    pattern = r"^127\.0\.0\.1 GET %s(?:\?\S*)? HTTP/1\.1 (%s)$" % (re.escape(path), "|".join(map(str, statuses)))
    return re.search(pattern, log, re.M) is not None


class ServerCrowdTests(unittest.TestCase):
    def test_the_preview_reloads_and_mirrors_are_told_while_another_local_process_crowds_the_server(self):
        sandbox = Sandbox(server_script=shared.LOGGING_SERVER)
        server_log = os.path.join(sandbox.root, "server.log")
        project = os.path.join(tempfile.mkdtemp(dir=sandbox.root), "Crowded.vorlen")
        os.makedirs(os.path.join(project, "images"))
        with open(os.path.join(project, "app.coffee"), "w", encoding="utf-8") as program:
            program.write("layer = new Layer\n")
        with open(os.path.join(project, "images", "crowd.png"), "wb") as image:
            image.write(PNG)
        app = sandbox.launch(project)
        crowd = None
        try:
            self.assertTrue(wait_for(lambda: application_windows(app.pid)), sandbox.output(app))
            self.assertTrue(wait_for(lambda: PREVIEW_PAGE.search(shared.read_text(server_log))),
                            shared.read_text(server_log) + sandbox.output(app))
            text = shared.read_text(server_log)
            port = int(READY.search(text).group(1))
            project_path = PREVIEW_PAGE.search(text).group(1)

            crowd = subprocess.Popen([sys.executable, CROWD, "crowd", str(port), json.dumps(CROWD_PLAN)],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            self.assertEqual(crowd.stdout.readline().strip(), "holding")
            # Once the server answers all the crowd's calls it may, a request without the
            # application's key is refused: what the preview gets from now on, it gets as the
            # application's.
            self.assertTrue(wait_for(lambda: " 503 " in get(port, project_path + "index.html")),
                            "the crowd never took all the server answers for others")
            mark = len(shared.read_text(server_log))

            with open(os.path.join(project, "app.coffee"), "w", encoding="utf-8") as program:
                program.write("layer = new Layer image: 'images/crowd.png'\n")

            def after():
                return shared.read_text(server_log)[mark:]

            self.assertTrue(wait_for(lambda: PREVIEW_PAGE.search(after())), after() + sandbox.output(app))
            for path in ("vorlen/vorlen.js", "images/crowd.png"):
                with self.subTest(path):
                    self.assertTrue(wait_for(lambda: served(after(), project_path + path)), after())
            self.assertTrue(wait_for(lambda: re.search(r"^127\.0\.0\.1 POST /_server/api/eval HTTP/1\.1 200$", after(), re.M)),
                            after())
            # The crowd's own requests met the bound meanwhile.
            self.assertRegex(after(), r"(?m)^127\.0\.0\.1 POST /_server/api/eval HTTP/1\.1 503$")
            self.assertTrue(application_windows(app.pid))
        finally:
            if crowd is not None:
                crowd.kill()
                crowd.wait()
            for pid in shared.descendants_of(app.pid):
                try:
                    os.kill(pid, 9)
                except OSError:
                    pass
            sandbox.close(app)


if __name__ == "__main__":
    unittest.main()
