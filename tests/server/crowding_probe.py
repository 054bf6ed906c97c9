"""Run inside a fresh network namespace (unshare -n) by test_local_crowd.py and test_network_crowd.py.

    crowding_probe.py SCENARIO

Starts the server as a desktop session does (under the usual limit of 1,024 open files, with the
launch's key in PREVIEW_KEY), lets a crowd of hostile clients in a process of its own press on it,
and meanwhile probes it as its real clients use it, PROBES times, one every PROBE_SPACING seconds,
so that the probes span several rounds of the server cutting the crowd's connections and the crowd
opening them again. Prints one JSON line with every probe's outcome. No packet leaves the namespace.

Scenarios:
  local          another process on this machine holds 300 connections that never send a byte,
                 30 that trickle their request heads, 30 API calls that trickle their bodies and
                 30 event streams it never reads, and opens each again as soon as it is cut. Each
                 probe is the application's own: its preview's page (with the key in the address),
                 a script of that page (with the key's cookie) and an eval call (with the cookie).
  lan            16 addresses of one /28 of the home network 192.168.77.0/24 hold 1,000 idle
                 connections and 128 event streams they never read, opening each again when cut.
                 Each probe is a phone's, at 192.168.77.40 in the same /24: the mirror page, then
                 its event stream.
  lan-neighbour  8 addresses, 192.168.77.16 to .23, hold as many; the phone is 192.168.77.24, in
                 the same /28 as they are.
"""

import errno
import json
import os
import resource
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

from server_fixture import RunningServer, server_environment

KEY = "5f0c1e2d3a4b69788796a5b4c3d2e1f0"
PROBES = 10
PROBE_SPACING = 2.0
# A probe's requests each get this long; a probe is served when every answer is 200 in time.
REQUEST_SECONDS = 10.0
PAGE = b"<!DOCTYPE html>\n<html><head><title>p</title></head><body></body></html>\n"
SCRIPT = b"window.probe = 1;\n" * 200
PHONE = "192.168.77.40"
NEIGHBOUR_PHONE = "192.168.77.24"


def scenario_plan(name):
    """(sources, phone, [(source, kind, count)]) of a scenario."""
    if name == "local":
        return ["127.0.0.1"], None, [("127.0.0.1", "idle", 300), ("127.0.0.1", "trickled-head", 30),
                                     ("127.0.0.1", "trickled-body", 30), ("127.0.0.1", "unread-stream", 30)]
    if name in ("lan", "lan-neighbour"):
        addresses = ["192.168.77.%d" % host for host in range(16, 32 if name == "lan" else 24)]
        plan = []
        for index, address in enumerate(addresses):
            # 1,000 connections in all, spread as evenly as they go.
            plan.append((address, "idle", 1000 // len(addresses) + (1 if index < 1000 % len(addresses) else 0)))
            plan.append((address, "unread-stream", 128 // len(addresses)))
        return addresses, PHONE if name == "lan" else NEIGHBOUR_PHONE, plan
    raise SystemExit("unknown scenario %r" % name)


# ---- the crowd, a process of its own


class Crowd:
    """Holds connections of each kind from its source address, opening one again once the server
    has cut it (a little later when it was cut within half a second, so that a refusal does not
    make a busy loop of both sides)."""

    REOPEN_PAUSE = 0.2

    def __init__(self, port, plan):
        self.port = port
        self.poller = select.epoll()
        self.held = {}  # fd -> (socket, source, kind, opened at)
        self.due = []  # (time, source, kind) to open again
        self.counts = {"opened": 0, "cut": 0, "refused_at_connect": 0}
        for source, kind, count in plan:
            for _ in range(count):
                self.open(source, kind)

    def open(self, source, kind):
        connection = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        connection.setblocking(False)
        try:
            connection.bind((source, 0))
            code = connection.connect_ex((source if not source.startswith("127.") else "127.0.0.1", self.port))
        except OSError:
            code = errno.ECONNREFUSED
        if code not in (0, errno.EINPROGRESS):
            connection.close()
            self.counts["refused_at_connect"] += 1
            self.due.append((time.monotonic() + self.REOPEN_PAUSE, source, kind))
            return
        self.counts["opened"] += 1
        # Never woken for data: only for the end of the connection (and, once, for its completion).
        self.poller.register(connection.fileno(), select.EPOLLOUT | select.EPOLLRDHUP)
        self.held[connection.fileno()] = (connection, source, kind, time.monotonic())

    def connected(self, fd):
        connection, source, kind, _ = self.held[fd]
        self.poller.modify(fd, select.EPOLLRDHUP)
        opening = {
            "idle": b"",
            "trickled-head": b"GET /_server/reloader.js HTTP/1.1\r\nX-Slow: ",
            "trickled-body": (b"POST /_server/api/eval HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                              b"Content-Length: 4000\r\n\r\n"),
            "unread-stream": b"GET /_server/events HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\n\r\n",
        }[kind]
        try:
            if opening:
                connection.send(opening)
        except OSError:
            self.cut(fd)

    def cut(self, fd):
        connection, source, kind, opened = self.held.pop(fd)
        try:
            self.poller.unregister(fd)
        except OSError:
            pass
        connection.close()
        self.counts["cut"] += 1
        now = time.monotonic()
        self.due.append((now + (self.REOPEN_PAUSE if now - opened < 0.5 else 0.0), source, kind))

    def trickle(self):
        for fd, (connection, _, kind, _) in list(self.held.items()):
            if kind in ("trickled-head", "trickled-body"):
                try:
                    connection.send(b"a")
                except OSError as error:
                    if error.errno not in (errno.EAGAIN, errno.ENOTCONN):
                        self.cut(fd)

    def run(self, announce):
        announced = False
        next_trickle = time.monotonic() + 1.0
        while True:
            for fd, events in self.poller.poll(0.05):
                if fd not in self.held:
                    continue
                if events & (select.EPOLLRDHUP | select.EPOLLHUP | select.EPOLLERR):
                    self.cut(fd)
                elif events & select.EPOLLOUT:
                    error = self.held[fd][0].getsockopt(socket.SOL_SOCKET, socket.SO_ERROR)
                    if error:
                        self.cut(fd)
                    else:
                        self.connected(fd)
            now = time.monotonic()
            if now >= next_trickle:
                self.trickle()
                next_trickle = now + 1.0
            ready = [entry for entry in self.due if entry[0] <= now]
            if ready:
                self.due = [entry for entry in self.due if entry[0] > now]
                for _, source, kind in ready:
                    self.open(source, kind)
            if not announced:
                announce()
                announced = True
            # The parent closes standard input when the probes are done.
            readable, _, _ = select.select([sys.stdin], [], [], 0)
            if readable and not sys.stdin.buffer.read1(1):
                print(json.dumps(self.counts), flush=True)
                return


def crowd_main(port, plan):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    crowd = Crowd(port, [tuple(entry) for entry in plan])
    crowd.run(lambda: print("holding", flush=True))


# ---- the probes


def status_of(response):
    return response.status


def application_probe(server, url):
    """The application's own requests: its preview's page with the key in the address, a script of
    the page with the key's cookie, and an eval call with it. (served, seconds, detail)"""
    cookie = {"Cookie": "preview-key=" + KEY}
    started = time.monotonic()
    detail = {}
    try:
        page = server.request("GET", url + ".temp.html?reloader=0&preview-key=" + KEY)
        detail["page"] = page.status
        detail["cookie_set"] = "preview-key=" + KEY in (page.header("Set-Cookie") or "")
        detail["script"] = server.request("GET", url + "app.js", headers=cookie).status
        detail["eval"] = server.api("eval", {"script": "0"}, headers=cookie).status
    except OSError as error:
        detail["error"] = type(error).__name__
    served = all(detail.get(name) == 200 for name in ("page", "script", "eval"))
    return served, time.monotonic() - started, detail


def phone_probe(server, url, phone):
    """A phone's mirror: the page, then its event stream up to the stream's first line."""
    started = time.monotonic()
    detail = {}
    try:
        detail["page"] = server.request("GET", url, host=phone, source=phone).status
        with socket.create_connection((phone, server.port), timeout=REQUEST_SECONDS, source_address=(phone, 0)) as stream:
            stream.sendall(b"GET /_server/events HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\n\r\n")
            reader = stream.makefile("rb")
            status_line = reader.readline()
            detail["stream"] = int(status_line.split(b" ")[1]) if status_line.startswith(b"HTTP/") else "closed"
            while reader.readline() not in (b"\r\n", b"\n", b""):
                pass
            detail["stream_first_line"] = reader.readline().decode("latin-1").strip()
    except OSError as error:
        detail["error"] = type(error).__name__
    served = detail.get("page") == 200 and detail.get("stream") == 200 and detail.get("stream_first_line", "").startswith("retry:")
    return served, time.monotonic() - started, detail


def main(scenario):
    sources, phone, plan = scenario_plan(scenario)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    for address in sources[1:] if sources[0].startswith("127.") else sources + [phone]:
        subprocess.run(["ip", "addr", "add", address + "/32", "dev", "lo"], check=True)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(1024, hard), hard))
    environment = server_environment()
    environment["PREVIEW_KEY"] = KEY
    server = RunningServer(environment=environment)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    tmp = tempfile.mkdtemp(prefix="preview-crowd-")
    crowd = None
    result = {"scenario": scenario, "probes": []}
    try:
        project = os.path.join(tmp, "Crowded.vorlen")
        os.makedirs(project)
        for name, content in (("index.html", PAGE), (".temp.html", PAGE), ("app.js", SCRIPT)):
            with open(os.path.join(project, name), "wb") as file:
                file.write(content)
        url = server.mount(project)
        crowd = subprocess.Popen([sys.executable, os.path.abspath(__file__), "crowd", str(server.port), json.dumps(plan)],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if crowd.stdout.readline().strip() != "holding":
            raise SystemExit("the crowd did not start")
        # Let the crowd's first connections be taken, and a round of cutting begin, before the first probe.
        time.sleep(PROBE_SPACING)
        started = time.monotonic()
        for index in range(PROBES):
            # The probes are spread over the crowd's rounds: this is the attack's time line, not a wait.
            time.sleep(max(0.0, started + index * PROBE_SPACING - time.monotonic()))
            if phone is None:
                outcome = application_probe(server, url)
            else:
                outcome = phone_probe(server, url, phone)
            result["probes"].append(outcome)
        crowd.stdin.close()
        result["crowd"] = json.loads(crowd.stdout.readline() or "{}")
        crowd.wait(30)
        crowd = None
        result["served"] = sum(1 for served, _, _ in result["probes"] if served)
        result["of"] = PROBES
        result["worst_seconds"] = max(seconds for _, seconds, _ in result["probes"])
        result["alive"] = server.alive()
        print(json.dumps(result))
    finally:
        if crowd is not None:
            crowd.kill()
            crowd.wait()
        server.stop()
        shutil.rmtree(tmp)


if __name__ == "__main__":
    if sys.argv[1] == "crowd":
        sys.exit(crowd_main(int(sys.argv[2]), json.loads(sys.argv[3])))
    sys.exit(main(sys.argv[1]))
