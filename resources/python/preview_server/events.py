"""Server-Sent Events to the mirroring pages: every "eval" goes to each connected page.

Each page's stream is served by its own request thread, which waits on the page's queue. A page
that stops reading while scripts keep coming is dropped rather than allowed to hold them all.
Streams on the network are counted per address and per neighbourhood (limits.Shares): one device
cannot take every stream, even from many addresses, and a phone that holds none yet always gets
one; pages on this machine have streams of their own.
"""

import json
import queue
import threading

from .limits import Shares, is_loopback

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
    # Each address's first stream, whatever its neighbours hold; then 8 more for the neighbourhood.
    NETWORK_STREAM_FLOOR = 1
    NEIGHBOURHOOD_STREAMS = 8
    NETWORK_STREAMS = 64
    LOOPBACK_STREAMS = 32

    def __init__(self):
        self._lock = threading.Lock()
        self._clients = {}
        self._closed = False
        self._network = Shares(self.STREAMS_PER_NETWORK_PEER, self.NETWORK_STREAM_FLOOR, self.NEIGHBOURHOOD_STREAMS,
                               self.NETWORK_STREAMS)
        self._loopback = 0

    def connect(self, peer):
        """A new client for a page at the peer address, or None when the server is stopping or
        that peer (or its neighbourhood, or the network as a whole) has too many open streams."""
        with self._lock:
            if self._closed:
                return None
            if is_loopback(peer):
                if self._loopback >= self.LOOPBACK_STREAMS:
                    return None
                self._loopback += 1
            elif not self._network.take(peer):
                return None
            client = EventClient()
            self._clients[client] = peer
            return client

    def disconnect(self, client):
        with self._lock:
            peer = self._clients.pop(client, None)
            if peer is not None:
                if is_loopback(peer):
                    self._loopback -= 1
                else:
                    self._network.give_back(peer)
        client.close()

    def count(self):
        with self._lock:
            return len(self._clients)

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
# Sent at the start of every stream: comment lines, which a page's event source reads and drops. A
# client that does not read its stream cannot take them all into its buffers, so the writes stall
# and the stream is dropped (see STREAM_WRITE_SECONDS in handler.py) instead of holding its place.
PRELUDE_BYTES = 256 << 10
PRELUDE = (b":" + b" " * 1022 + b"\n") * (PRELUDE_BYTES // 1024)
