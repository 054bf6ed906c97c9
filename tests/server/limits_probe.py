"""Run inside a fresh network namespace (unshare -n) by test_limits.py.

The namespace's loopback interface also carries three documentation addresses, 192.0.2.1 and
192.0.2.3 (hostile devices on the network) and 192.0.2.2 (a phone). The server starts under the usual limit of 1,024
open files, as a desktop session gives it. Then the hostile device
- holds 64 idle event streams and 1,100 half-open connections (a request head never finished),
- and another sends 400 requests whose heads are six megabytes long, 64 at a time,
and meanwhile the application's own preview page, a mirror page on this machine with its event
stream, and the phone's event stream must each still load within a second; the mirror and the phone
read their streams as pages do, and an eval reaches both. Prints one JSON line
with what was measured. No packet leaves the namespace.
"""

import concurrent.futures
import json
import os
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

from server_fixture import RunningServer

HOSTILE = "192.0.2.1"
PHONE = "192.0.2.2"
HUGE_HEADS = "192.0.2.3"
PAGE = b"<!DOCTYPE html>\n<html><head><title>p</title></head><body></body></html>\n"
HUGE_HEADER_LINE = b"X-Filler: " + b"a" * 60000 + b"\r\n"


def connect(port, source, timeout=10):
    return socket.create_connection(("127.0.0.1" if source.startswith("127.") else source, port),
                                    timeout=timeout, source_address=(source, 0))


def open_stream(port, source):
    """A socket on the event stream and its status line."""
    stream = connect(port, source)
    stream.sendall(b"GET /_server/events HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\n\r\n")
    return stream, stream.makefile("rb").readline()


def follow(stream):
    """Reads the stream as a page does, on a thread; the event set once an eval event has come."""
    evaluated = threading.Event()
    stream.settimeout(60)

    def read():
        received = b""
        try:
            while not evaluated.is_set():
                chunk = stream.recv(65536)
                if not chunk:
                    return
                received = (received + chunk)[-64:]
                if b"event: eval" in received:
                    evaluated.set()
            while stream.recv(65536):
                pass
        except OSError:
            pass

    threading.Thread(target=read, daemon=True).start()
    return evaluated


def timed(action):
    started = time.monotonic()
    result = action()
    return result, time.monotonic() - started


def peak_memory_kib(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return None


def huge_head(port):
    """One request whose head is 100 lines of 60 KB; the status the server answers, or what
    ended the exchange."""
    try:
        with connect(port, HUGE_HEADS, timeout=30) as connection:
            connection.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
            try:
                for _ in range(100):
                    connection.sendall(HUGE_HEADER_LINE)
                connection.sendall(b"\r\n")
            except OSError:
                pass  # the server stopped reading: its answer may still be there
            answer = connection.makefile("rb").readline()
            return answer.split(b" ")[1].decode() if answer.startswith(b"HTTP/") else "closed"
    except OSError as error:
        return type(error).__name__


def main():
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    for address in (HOSTILE, PHONE, HUGE_HEADS):
        subprocess.run(["ip", "addr", "add", address + "/32", "dev", "lo"], check=True)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(1024, hard), hard))
    server = RunningServer()
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    tmp = tempfile.mkdtemp(prefix="preview-limits-")
    held = []
    result = {}
    try:
        project = os.path.join(tmp, "Limits.vorlen")
        os.makedirs(project)
        for name in ("index.html", ".temp.html"):
            with open(os.path.join(project, name), "wb") as file:
                file.write(PAGE)
        url = server.mount(project)
        base = server.base_url

        statuses = []
        for _ in range(64):
            stream, status = open_stream(server.port, HOSTILE)
            held.append(stream)
            statuses.append(status.split(b" ")[1].decode() if status else "closed")
        result["hostile_streams"] = statuses
        half_open = 0
        for _ in range(1100):
            try:
                connection = connect(server.port, HOSTILE)
                connection.sendall(b"GET / HTTP/1.1\r\nHost: x\r\n")
                held.append(connection)
                half_open += 1
            except OSError:
                pass
        result["half_open_sent"] = half_open

        def load(path):
            return server.get(path).status

        result["preview"] = timed(lambda: load(url + ".temp.html?reloader=0"))
        result["mirror_page"] = timed(lambda: load(url))
        mirror_stream, mirror_time = timed(lambda: open_stream(server.port, "127.0.0.1"))
        held.append(mirror_stream[0])
        result["mirror_stream"] = [mirror_stream[1].split(b" ")[1].decode(), mirror_time]
        phone_stream, phone_time = timed(lambda: open_stream(server.port, PHONE))
        held.append(phone_stream[0])
        result["phone_stream"] = [phone_stream[1].split(b" ")[1].decode(), phone_time]
        followed = [follow(mirror_stream[0]), follow(phone_stream[0])]
        result["eval_clients"] = server.api("eval", {"script": "0"}).json()["result"]["clients"]
        result["eval_followed"] = [event.wait(60) for event in followed]

        before = peak_memory_kib(server.process.pid)
        with concurrent.futures.ThreadPoolExecutor(max_workers=64) as pool:
            answers = list(pool.map(lambda _: huge_head(server.port), range(400)))
        result["huge_head_answers"] = {answer: answers.count(answer) for answer in sorted(set(answers))}
        result["peak_memory_kib"] = [before, peak_memory_kib(server.process.pid)]
        result["preview_after"] = timed(lambda: load(url + ".temp.html?reloader=0"))
        result["alive"] = server.alive()
        result["base"] = base
        print(json.dumps(result))
    finally:
        for connection in held:
            connection.close()
        server.stop()
        shutil.rmtree(tmp)


if __name__ == "__main__":
    sys.exit(main())
