"""Run inside a fresh network namespace (unshare -n) by test_peer.py.

Gives the namespace's loopback interface the documentation address 192.0.2.1, starts the server,
mounts a folder from 127.0.0.1 as the application does, then calls the API and fetches the file
from 192.0.2.1: a peer on the network that sends a loopback Host header; it also fetches the file
with the application's key in the address. Prints one JSON line
with what each request got. No packet leaves the namespace.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile

from server_fixture import RunningServer, server_environment

PEER = "192.0.2.1"
KEY = "0123456789abcdef0123456789abcdef"


def main():
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    subprocess.run(["ip", "addr", "add", PEER + "/32", "dev", "lo"], check=True)
    tmp = tempfile.mkdtemp(prefix="preview-peer-")
    environment = server_environment()
    environment["PREVIEW_KEY"] = KEY
    server = RunningServer(environment=environment)
    try:
        project = os.path.join(tmp, "Peer Project.vorlen")
        os.makedirs(project)
        content = os.urandom(4096)
        with open(os.path.join(project, "image.png"), "wb") as file:
            file.write(content)
        url = server.mount(project)
        loopback_host = {"Host": "127.0.0.1:%d" % server.port}
        mount = server.api("mount", {"path": project}, headers=loopback_host, host=PEER, source=PEER)
        evaluation = server.api("eval", {"script": "location.reload()"}, headers=loopback_host, host=PEER, source=PEER)
        fetched = server.get(url + "image.png", host=PEER, source=PEER)
        # The application's key counts only from this machine: a peer that has it gets no cookie.
        with_key = server.get(url + "image.png?preview-key=" + KEY, host=PEER, source=PEER)
        server.get("/last-request", host=PEER, source=PEER)
        server.wait_for_line(lambda line: "/last-request" in line)
        print(json.dumps({
            "mount": [mount.status, mount.body.decode("utf-8", "replace")],
            "eval": [evaluation.status, evaluation.body.decode("utf-8", "replace")],
            "get": [fetched.status, fetched.body == content],
            "get_with_key": [with_key.status, with_key.header("Set-Cookie")],
            "peer_lines": [line for line in server.lines if line.startswith(PEER + " ")],
            "alive": server.alive(),
        }))
    finally:
        server.stop()
        shutil.rmtree(tmp)


if __name__ == "__main__":
    sys.exit(main())
