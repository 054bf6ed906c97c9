"""Bounds on what clients may hold, so that no device on the network and no other process on this
machine can shut the application or a phone out.

- Shares: what peers on the network hold of one kind of slot (connections, event streams) is
  counted per address and per neighbourhood (the addresses one device or one small network may
  take): an address holds at most a few; each address may hold a small floor whatever its
  neighbours hold, so that a phone that holds nothing yet always finds room; above their floors a
  neighbourhood's addresses share a bound; and all peers share one more.
- Connections (connections.py): every open connection is in a table that knows what it is doing,
  so that one that only waits can be cut to make room for a newcomer.
- Deadlines: a request's head and body must arrive within a time; a connection still sending
  when its time is up is shut down, which ends the read its thread is blocked in.
- The request head (request line and header lines) is read under a byte budget.
"""

import ipaddress
import socket
import threading
import time

PEER = "peer"
NEIGHBOURHOOD = "neighbourhood"
TOTAL = "total"


def is_loopback(address):
    try:
        return ipaddress.ip_address(address).is_loopback
    except ValueError:
        return False


def neighbourhood(address):
    """The group of neighbouring addresses that `address` belongs to: its /28 for IPv4 (16
    addresses), its /64 for IPv6 (where one device may take any number of addresses)."""
    try:
        ip = ipaddress.ip_address(address)
    except ValueError:
        return ("other", address)
    if ip.version == 6 and ip.ipv4_mapped is not None:
        ip = ip.ipv4_mapped
    if ip.version == 4:
        return (4, int(ip) >> 4)
    return (6, int(ip) >> 64)


class _Holder:
    __slots__ = ("held", "above", "floored")

    def __init__(self, floored):
        self.held = 0
        self.above = 0  # of `held`, the slots beyond the floor
        self.floored = floored


class _Neighbourhood:
    __slots__ = ("addresses", "floored", "above")

    def __init__(self):
        self.addresses = 0
        self.floored = 0
        self.above = 0


class Shares:
    """Counts what each peer on the network holds of one kind of slot; `take` answers False when the
    peer may hold no more, and `refusal` says which bound stands in the way.

    - An address holds at most `per_peer`.
    - Each of the first NEIGHBOURS addresses of a neighbourhood to hold something (all the
      addresses of an IPv4 /28) may hold up to `floor` whatever the others hold: a device that holds
      nothing yet finds room even when its neighbours hold all they may.
    - Above their floors, the addresses of one neighbourhood hold at most `group_excess` together.
    - All peers together hold at most `total`.
    So one neighbourhood holds at most NEIGHBOURS * floor + group_excess.
    """

    NEIGHBOURS = 16

    def __init__(self, per_peer, floor, group_excess, total):
        self.per_peer = per_peer
        self.floor = floor
        self.group_excess = group_excess
        self.total = total
        self._lock = threading.Lock()
        self._holders = {}
        self._neighbourhoods = {}
        self._held = 0

    def refusal(self, peer):
        """Why `take` would refuse the peer now (PEER, NEIGHBOURHOOD or TOTAL), or None."""
        with self._lock:
            return self._refusal(peer)[0]

    def take(self, peer):
        with self._lock:
            refused, holder, group, within_floor = self._refusal(peer)
            if refused is not None:
                return False
            if holder is None:
                holder = self._holders[peer] = _Holder(group.floored < self.NEIGHBOURS)
                group.addresses += 1
                group.floored += 1 if holder.floored else 0
                self._neighbourhoods[neighbourhood(peer)] = group
            holder.held += 1
            if not within_floor:
                holder.above += 1
                group.above += 1
            self._held += 1
            return True

    def give_back(self, peer):
        with self._lock:
            holder = self._holders.get(peer)
            if holder is None:
                return
            key = neighbourhood(peer)
            group = self._neighbourhoods[key]
            holder.held -= 1
            # The slots above the floor go back first: what is left lies within the floor.
            if holder.above > 0:
                holder.above -= 1
                group.above -= 1
            if holder.held == 0:
                del self._holders[peer]
                group.addresses -= 1
                group.floored -= 1 if holder.floored else 0
                if group.addresses == 0:
                    del self._neighbourhoods[key]
            self._held -= 1

    def held(self, peer):
        with self._lock:
            holder = self._holders.get(peer)
            return holder.held if holder else 0

    def above_floor(self, peer):
        """Whether the peer holds more than its floor: giving back one of its slots makes room in
        its neighbourhood."""
        with self._lock:
            holder = self._holders.get(peer)
            return holder is not None and holder.above > 0

    def held_in_all(self):
        with self._lock:
            return self._held

    def _refusal(self, peer):
        """(refusal or None, the peer's holder or None, its neighbourhood, whether the next slot
        lies within the peer's floor)."""
        holder = self._holders.get(peer)
        group = self._neighbourhoods.get(neighbourhood(peer)) or _Neighbourhood()
        held = holder.held if holder else 0
        floored = holder.floored if holder else group.floored < self.NEIGHBOURS
        within_floor = floored and held - (holder.above if holder else 0) < self.floor
        if held >= self.per_peer:
            return PEER, holder, group, within_floor
        if self._held >= self.total:
            return TOTAL, holder, group, within_floor
        if not within_floor and group.above >= self.group_excess:
            return NEIGHBOURHOOD, holder, group, within_floor
        return None, holder, group, within_floor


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
