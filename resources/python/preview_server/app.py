"""Starts the server, announces it, and stops it on SIGTERM or when the application has gone."""

import json
import os
import selectors
import signal
import sys
import threading
import time
from http.server import ThreadingHTTPServer

from .api import Api
from .app_key import key_from_environment
from .connections import ConnectionTable
from .events import EventHub
from .handler import PreviewRequestHandler
from .limits import Deadlines, Shares
from .mounts import MountTable
from .parent_watch import ParentWatch
from .request_log import RequestLog, printable
from .validators import entity_tag

# A new connection that has not sent a byte by then is closed while its pool is crowded: a client
# opens one to send a request.
FIRST_REQUEST_SECONDS = 5.0
# Connections taken in one go before those already waiting are looked at again.
ACCEPT_BATCH = 64
# How long accepting pauses when the system refuses (out of file descriptors).
ACCEPT_PAUSE_SECONDS = 0.1


class ServerContext:
    def __init__(self, resources_root, log, key=None):
        self.resources_root = resources_root
        self.log = log
        # The launch's key (app_key.py); None: no request is told apart as the application's.
        self.key = key
        self.mounts = MountTable()
        self.events = EventHub()
        self.api = Api(self.mounts, self.events)
        with open(os.path.join(os.path.dirname(__file__), "reloader.js"), "rb") as script:
            self.reloader_source = script.read()
        self.reloader_tag = entity_tag(self.reloader_source)


# Connections at once (connections.py, limits.Shares). On the network: from one address; what each
# address may hold whatever its neighbours hold; what the addresses of one neighbourhood hold
# together above that; from the whole network. From this machine, a pool the network never
# reaches, of which the requests without the application's key may take a quarter at once.
# Together well below the usual limit of 1,024 open files.
CONNECTIONS_PER_NETWORK_PEER = 32
NETWORK_PEER_FLOOR = 4
NEIGHBOURHOOD_CONNECTIONS = 48
NETWORK_CONNECTIONS = 256
LOOPBACK_CONNECTIONS = 256
LOOPBACK_OTHER_REQUESTS = 64
# Up to this many loopback connections, one that has sent nothing yet is not crowded.
LOOPBACK_QUIET_CONNECTIONS = 32
_REFUSAL_BODY = b'{"error": "too many open connections"}'
REFUSAL = (b"HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
           b"Content-Length: %d\r\nConnection: close\r\nCache-Control: no-cache\r\n\r\n%s"
           % (len(_REFUSAL_BODY), _REFUSAL_BODY))


class PreviewServer(ThreadingHTTPServer):
    # One thread per connection; event streams hold theirs open. None of them delays the exit.
    daemon_threads = True
    # Connections the system keeps for the server to take: a burst of them waits instead of being
    # dropped, and the server refuses (or makes room for) each one itself.
    request_queue_size = 1024

    def __init__(self, address, context):
        self.context = context
        self.connections = ConnectionTable(
            Shares(CONNECTIONS_PER_NETWORK_PEER, NETWORK_PEER_FLOOR, NEIGHBOURHOOD_CONNECTIONS, NETWORK_CONNECTIONS),
            LOOPBACK_CONNECTIONS, LOOPBACK_OTHER_REQUESTS, LOOPBACK_QUIET_CONNECTIONS)
        self.deadlines = Deadlines()
        super().__init__(address, PreviewRequestHandler)

    def serve(self):
        """Accepts connections for as long as the process runs. A new connection waits here for its
        first bytes without a thread of its own, so that connections that only wait cost a socket
        and no more. One that has sent nothing after FIRST_REQUEST_SECONDS is closed when its pool
        is crowded (`ConnectionTable.crowded`); otherwise it may wait as long as a kept-alive one
        (the handler's `timeout`), as a slow client on a busy machine may take seconds between
        connecting and sending. A thread takes each connection once its first bytes have come
        (`process_request`). The loop sleeps until a connection comes or sends, or the oldest
        waiting one runs out of time."""
        selector = selectors.DefaultSelector()
        self.socket.setblocking(False)
        selector.register(self.socket, selectors.EVENT_READ)
        # connection -> (client address, accepted at), oldest first: those accepted less than
        # FIRST_REQUEST_SECONDS ago, and older ones allowed to wait longer.
        fresh, patient = {}, {}
        idle_seconds = self.RequestHandlerClass.timeout
        paused_until = None
        while True:
            now = time.monotonic()
            wake = [paused_until] if paused_until is not None else []
            if fresh:
                wake.append(next(iter(fresh.values()))[1] + FIRST_REQUEST_SECONDS)
            if patient:
                wake.append(next(iter(patient.values()))[1] + idle_seconds)
            for key, _ in selector.select(max(0.0, min(wake) - now) if wake else None):
                if key.fileobj is self.socket:
                    if not self._accept(selector, fresh, patient):
                        selector.unregister(self.socket)
                        paused_until = time.monotonic() + ACCEPT_PAUSE_SECONDS
                    continue
                connection = key.fileobj
                waited = fresh.pop(connection, None) or patient.pop(connection, None)
                if waited is not None:
                    selector.unregister(connection)
                    self._hand_over(connection, waited[0])
            now = time.monotonic()
            if paused_until is not None and now >= paused_until:
                selector.register(self.socket, selectors.EVENT_READ)
                paused_until = None
            # Oldest first, as accepted: the first one still in time ends each look.
            for connection, (address, accepted) in list(fresh.items()):
                if now - accepted < FIRST_REQUEST_SECONDS:
                    break
                del fresh[connection]
                if self.connections.crowded(connection):
                    selector.unregister(connection)
                    self.shutdown_request(connection)
                else:
                    patient[connection] = (address, accepted)
            for connection, (_, accepted) in list(patient.items()):
                if now - accepted < idle_seconds:
                    break
                del patient[connection]
                selector.unregister(connection)
                self.shutdown_request(connection)

    def _accept(self, selector, fresh, patient):
        """Takes the connections the system holds; False when it refuses to give more (out of file
        descriptors)."""
        for _ in range(ACCEPT_BATCH):
            try:
                connection, address = self.socket.accept()
            except BlockingIOError:
                return True
            except (ConnectionAbortedError, InterruptedError):
                continue  # that one was gone before it was taken
            except OSError:
                return False
            admitted = self.connections.admit(connection, address[0])
            # Those cut to make room for it, if they were still waiting here.
            for cut in self.connections.take_cut():
                if fresh.pop(cut, None) or patient.pop(cut, None):
                    selector.unregister(cut)
                cut.close()
            if not admitted:
                refuse(connection)
                continue
            selector.register(connection, selectors.EVENT_READ)
            fresh[connection] = (address, time.monotonic())
        return True

    def _hand_over(self, connection, address):
        self.connections.hand_over(connection)
        try:
            self.process_request(connection, address)
        except Exception:
            # No thread was started to answer and close it.
            self.handle_error(connection, address)
            self.shutdown_request(connection)

    def shutdown_request(self, request):
        # Released before it is closed: nothing here shuts down a socket number reused meanwhile.
        self.connections.release(request)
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

    key = key_from_environment(environ.get("PREVIEW_KEY"))
    context = ServerContext(resource_folder(environ, script_dir), log, key)
    server, taken = listen(context, environ.get("PREVIEW_PORT"))
    port = server.server_address[1]
    # The server is never shut down (the process ends instead): its loop sleeps until a connection
    # comes or one that waits for its first bytes runs out of time.
    threading.Thread(target=server.serve, daemon=True).start()
    log.write(json.dumps({"signal": "ready", "url": "http://127.0.0.1:%d" % port}))
    if taken:
        log.write("Port %s is not free; the server listens on port %d" % (printable(taken), port))
    if environ.get("PREVIEW_KEY") and key is None:
        log.write("PREVIEW_KEY is not a key; no request is taken for the application's own")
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
