"""Starts the server, announces it, and stops it on SIGTERM or when the application has gone."""

import json
import os
import signal
import sys
import threading
from http.server import ThreadingHTTPServer

from .api import Api
from .events import EventHub
from .handler import PreviewRequestHandler
from .limits import Deadlines, SlotPool
from .mounts import MountTable
from .parent_watch import ParentWatch
from .request_log import RequestLog, printable
from .validators import entity_tag


class ServerContext:
    def __init__(self, resources_root, log):
        self.resources_root = resources_root
        self.log = log
        self.mounts = MountTable()
        self.events = EventHub()
        self.api = Api(self.mounts, self.events)
        with open(os.path.join(os.path.dirname(__file__), "reloader.js"), "rb") as script:
            self.reloader_source = script.read()
        self.reloader_tag = entity_tag(self.reloader_source)


# Connections at once: from one peer on the network, from the whole network, and from this
# machine, whose share the network never reaches. Together well below the usual limit of 1,024
# open files.
CONNECTIONS_PER_NETWORK_PEER = 32
NETWORK_CONNECTIONS = 256
LOOPBACK_CONNECTIONS = 128
_REFUSAL_BODY = b'{"error": "too many open connections"}'
REFUSAL = (b"HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
           b"Content-Length: %d\r\nConnection: close\r\nCache-Control: no-cache\r\n\r\n%s"
           % (len(_REFUSAL_BODY), _REFUSAL_BODY))


class PreviewServer(ThreadingHTTPServer):
    # One thread per connection; event streams hold theirs open. None of them delays the exit.
    daemon_threads = True
    request_queue_size = 128

    def __init__(self, address, context):
        self.context = context
        self.connections = SlotPool(CONNECTIONS_PER_NETWORK_PEER, NETWORK_CONNECTIONS, LOOPBACK_CONNECTIONS)
        self.deadlines = Deadlines()
        super().__init__(address, PreviewRequestHandler)

    def process_request(self, request, client_address):
        peer = client_address[0]
        if not self.connections.take(peer):
            refuse(request)
            return
        try:
            super().process_request(request, client_address)
        except BaseException:
            self.connections.give_back(peer)  # no thread was started to give it back
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.connections.give_back(client_address[0])

    def shutdown_request(self, request):
        self.deadlines.clear(request)
        super().shutdown_request(request)

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if isinstance(error, OSError):
            return  # the peer went away mid-answer
        self.context.log.line(client_address[0], "internal error: %r" % (error,))
        super().handle_error(request, client_address)


def refuse(request):
    """Answers 503 if the socket takes it at once, and closes the connection; never waits."""
    try:
        request.setblocking(False)
        request.send(REFUSAL)
    except OSError:
        pass
    try:
        request.close()
    except OSError:
        pass


def listen(context, wanted):
    """The server on every IPv4 interface, on the port asked for in PREVIEW_PORT (given to a server
    that takes the place of one that died, so that mirroring pages find it again) where that is
    free, else on a port the system picks; and the asked port when it was not free."""
    text = (wanted or "").strip()
    if text.isascii() and text.isdigit() and 0 < int(text) < 65536:
        try:
            return PreviewServer(("0.0.0.0", int(text)), context), None
        except OSError:
            return PreviewServer(("0.0.0.0", 0), context), text
    return PreviewServer(("0.0.0.0", 0), context), text or None


def resource_folder(environ, script_dir):
    """The application's resource folder: BUNDLE_RESOURCE_PATH, else the folder above the script's."""
    given = environ.get("BUNDLE_RESOURCE_PATH")
    if given and os.path.isdir(given):
        return given
    return os.path.dirname(os.path.abspath(script_dir))


def main(environ, script_dir):
    log = RequestLog()
    # A plain flag: a signal handler must not take locks the interrupted code may hold. A signal
    # also writes to the wake-up pipe, which ends the main thread's wait at once.
    stop_asked = []
    for signal_number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signal_number, lambda number, frame: stop_asked.append(number))
    wake_read, wake_write = os.pipe()
    os.set_blocking(wake_read, False)
    os.set_blocking(wake_write, False)
    signal.set_wakeup_fd(wake_write)

    parent = ParentWatch.from_environment(environ.get("PARENT_PROCESS"))

    context = ServerContext(resource_folder(environ, script_dir), log)
    server, taken = listen(context, environ.get("PREVIEW_PORT"))
    port = server.server_address[1]
    # The server is never shut down (the process ends instead), so its loop needs no time-out to
    # look for a shutdown request: it sleeps until a connection comes.
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": None}, daemon=True).start()
    log.write(json.dumps({"signal": "ready", "url": "http://127.0.0.1:%d" % port}))
    if taken:
        log.write("Port %s is not free; the server listens on port %d" % (printable(taken), port))
    if environ.get("PARENT_PROCESS") and not parent.watching:
        log.write("PARENT_PROCESS is not a process id; the server does not watch the application")

    while not stop_asked:
        parent.wait(wake_read)
        if parent.is_gone():
            log.write("The application (process %d) has ended; the server stops" % parent.pid)
            break
    context.events.close()
    server.socket.close()
    # Request threads may be blocked in reads or writes: end the process without waiting for them.
    os._exit(0)
