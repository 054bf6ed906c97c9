"""Starts the server, announces it, and stops it on SIGTERM or when the application has gone."""

import json
import os
import signal
import sys
import threading
import time
from http.server import ThreadingHTTPServer

from .api import Api
from .events import EventHub
from .handler import PreviewRequestHandler
from .mounts import MountTable
from .parent_watch import ParentWatch
from .request_log import RequestLog

WATCH_INTERVAL_SECONDS = 0.1


class ServerContext:
    def __init__(self, resources_root, log):
        self.resources_root = resources_root
        self.log = log
        self.mounts = MountTable()
        self.events = EventHub()
        self.api = Api(self.mounts, self.events)
        with open(os.path.join(os.path.dirname(__file__), "reloader.js"), "rb") as script:
            self.reloader_source = script.read()


class PreviewServer(ThreadingHTTPServer):
    # One thread per connection; event streams hold theirs open. None of them delays the exit.
    daemon_threads = True
    request_queue_size = 64

    def __init__(self, address, context):
        self.context = context
        super().__init__(address, PreviewRequestHandler)

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if isinstance(error, OSError):
            return  # the peer went away mid-answer
        self.context.log.line(client_address[0], "internal error: %r" % (error,))
        super().handle_error(request, client_address)


def resource_folder(environ, script_dir):
    """The application's resource folder: BUNDLE_RESOURCE_PATH, else the folder above the script's."""
    given = environ.get("BUNDLE_RESOURCE_PATH")
    if given and os.path.isdir(given):
        return given
    return os.path.dirname(os.path.abspath(script_dir))


def main(environ, script_dir):
    log = RequestLog()
    # A plain flag: a signal handler must not take locks the interrupted code may hold.
    stop_asked = []
    for signal_number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signal_number, lambda number, frame: stop_asked.append(number))

    parent = ParentWatch.from_environment(environ.get("PARENT_PROCESS"))

    context = ServerContext(resource_folder(environ, script_dir), log)
    server = PreviewServer(("0.0.0.0", 0), context)
    port = server.server_address[1]
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.5}, daemon=True).start()
    log.write(json.dumps({"signal": "ready", "url": "http://127.0.0.1:%d" % port}))
    if environ.get("PARENT_PROCESS") and not parent.watching:
        log.write("PARENT_PROCESS is not a process id; the server does not watch the application")

    while not stop_asked:
        time.sleep(WATCH_INTERVAL_SECONDS)
        if parent.is_gone():
            log.write("The application (process %d) has ended; the server stops" % parent.pid)
            break
    context.events.close()
    server.socket.close()
    # Request threads may be blocked in reads or writes: end the process without waiting for them.
    os._exit(0)
