"""Bounds on what clients may hold, so that no device on the network can shut others out.

- Slots: connections (and event streams) are counted per peer address. A peer on the network has
  a few of its own and all of them share a bounded pool; loopback peers (the application's own
  preview, a mirror on this machine) draw from a pool of their own that the network never
  reaches.
- Deadlines: a request's head and body must arrive within a time; a connection still sending
  when its time is up is shut down, which ends the read its thread is blocked in.
- The request head (request line and header lines) is read under a byte budget.
"""

import ipaddress
import socket
import threading
import time


def is_loopback(address):
    try:
        return ipaddress.ip_address(address).is_loopback
    except ValueError:
        return False


class SlotPool:
    """Counts what each peer holds; `take` answers False when the peer may hold no more."""

    def __init__(self, per_network_peer, network_total, loopback_total):
        self.per_network_peer = per_network_peer
        self.network_total = network_total
        self.loopback_total = loopback_total
        self._lock = threading.Lock()
        self._by_peer = {}
        self._network = 0
        self._loopback = 0

    def take(self, peer):
        loopback = is_loopback(peer)
        with self._lock:
            held = self._by_peer.get(peer, 0)
            if loopback:
                if self._loopback >= self.loopback_total:
                    return False
                self._loopback += 1
            else:
                if held >= self.per_network_peer or self._network >= self.network_total:
                    return False
                self._network += 1
            self._by_peer[peer] = held + 1
            return True

    def give_back(self, peer):
        loopback = is_loopback(peer)
        with self._lock:
            held = self._by_peer.get(peer, 0)
            if held <= 0:
                return
            if held == 1:
                del self._by_peer[peer]
            else:
                self._by_peer[peer] = held - 1
            if loopback:
                self._loopback -= 1
            else:
                self._network -= 1

    def held(self, peer):
        with self._lock:
            return self._by_peer.get(peer, 0)


class Deadlines:
    """Shuts down each connection whose deadline has passed, from one thread of its own. The thread
    sleeps until the earliest deadline, or until one is set while none is due: a server that no
    one is sending to never wakes."""

    def __init__(self):
        self._lock = threading.Lock()
        self._changed = threading.Condition(self._lock)
        self._due = {}
        self._stopped = False
        self._thread = threading.Thread(target=self._run, name="deadlines", daemon=True)
        self._thread.start()

    def set(self, connection, seconds):
        with self._lock:
            self._due[connection] = time.monotonic() + seconds
            self._changed.notify()

    def clear(self, connection):
        # Once this returns the connection is not touched here again, so it may be closed.
        with self._lock:
            self._due.pop(connection, None)

    def stop(self):
        with self._lock:
            self._stopped = True
            self._changed.notify()

    def _run(self):
        with self._lock:
            while not self._stopped:
                if not self._due:
                    self._changed.wait()
                    continue
                now = time.monotonic()
                earliest = min(self._due.values())
                if earliest > now:
                    # A deadline cleared meanwhile wakes nothing: the wait ends at the earliest
                    # one, which may be gone by then, and is worked out again.
                    self._changed.wait(earliest - now)
                    continue
                late = [connection for connection, due in self._due.items() if due <= now]
                for connection in late:
                    del self._due[connection]
                    # Under the lock: the owner cannot have closed the socket (and its number been
                    # reused) in between, as it clears the deadline before closing.
                    try:
                        connection.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass


class HeadReader:
    """Reads a request head for the HTTP parser: whole lines while the byte budget lasts, then
    nothing, which ends the head early; `exceeded` then says so."""

    def __init__(self, stream, budget):
        self.stream = stream
        self.left = budget
        self.lines = 0
        self.exceeded = False

    def readline(self, size=-1):
        if self.left <= 0:
            self.exceeded = True
            return b""
        limit = self.left if size is None or size < 0 else min(size, self.left)
        line = self.stream.readline(limit)
        self.left -= len(line)
        self.lines += 1
        if self.left <= 0 and not line.endswith(b"\n"):
            self.exceeded = True
        return line
