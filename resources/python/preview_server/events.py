"""Server-Sent Events to the mirroring pages: every "eval" goes to each connected page.

Each page's stream is served by its own request thread, which waits on the page's queue. A page
that stops reading while scripts keep coming is dropped rather than allowed to hold them all.
Streams are counted per peer address: one device on the network cannot take every stream, and
pages on this machine have streams of their own.
"""

import json
import queue
import threading

from .limits import SlotPool

KEEPALIVE_SECONDS = 15.0


class Closed(Exception):
    """The stream has ended: the page was dropped or the server is stopping."""


class EventClient:
    MAX_PENDING = 64

    def __init__(self):
        self._queue = queue.Queue(self.MAX_PENDING)
        self.closed = False

    def offer(self, message):
        if self.closed:
            return False
        try:
            self._queue.put_nowait(message)
            return True
        except queue.Full:
            self.close()
            return False

    def close(self):
        self.closed = True
        try:
            self._queue.put_nowait(None)
        except queue.Full:
            pass  # the reader finds `closed` set after its next message

    def next_message(self, timeout=KEEPALIVE_SECONDS):
        """The next message to write, or None when only a keep-alive is due; raises Closed."""
        if self.closed:
            raise Closed()
        try:
            message = self._queue.get(timeout=timeout)
        except queue.Empty:
            return None
        if message is None or self.closed:
            raise Closed()
        return message


class EventHub:
    STREAMS_PER_NETWORK_PEER = 8
    NETWORK_STREAMS = 64
    LOOPBACK_STREAMS = 32

    def __init__(self):
        self._lock = threading.Lock()
        self._clients = {}
        self._closed = False
        self._slots = SlotPool(self.STREAMS_PER_NETWORK_PEER, self.NETWORK_STREAMS, self.LOOPBACK_STREAMS)

    def connect(self, peer):
        """A new client for a page at the peer address, or None when the server is stopping or
        that peer (or the network as a whole) has too many open streams."""
        with self._lock:
            if self._closed or not self._slots.take(peer):
                return None
            client = EventClient()
            self._clients[client] = peer
            return client

    def disconnect(self, client):
        with self._lock:
            peer = self._clients.pop(client, None)
            if peer is not None:
                self._slots.give_back(peer)
        client.close()

    def broadcast_script(self, script):
        """Queues the script for every connected page; answers how many pages took it."""
        message = format_event("eval", json.dumps({"script": script}))
        with self._lock:
            clients = list(self._clients)
        return sum(1 for client in clients if client.offer(message))

    def close(self):
        with self._lock:
            self._closed = True
            clients = list(self._clients)
            self._clients.clear()
        for client in clients:
            client.close()


def format_event(name, data):
    """One event in the stream format; `data` is one line (JSON text never holds a line break)."""
    return ("event: %s\ndata: %s\n\n" % (name, data)).encode("utf-8")


KEEPALIVE = b": keep-alive\n\n"
