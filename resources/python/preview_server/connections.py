"""The server's open connections and what each is doing, so that a newcomer is not refused while
another connection merely waits.

A connection is in one of three states:
  WAITING  for a request: a new connection, or one kept alive between two requests;
  HEAD     sending the head of a request;
  BUSY     being answered (from the end of its head on; an event stream stays so).
When a bound stands in the way of a new connection, one that is not BUSY is cut to make room, in
this order: one that has not sent a byte of its next request, oldest first; then one still
sending a head, oldest first; then one kept alive for the application. On the network a cut only
moves room from an address that holds more to one that holds less: it falls on the address that
holds most within the bound that was reached (its neighbourhood, or the whole network), and only
when that address holds at least two more than the newcomer's; an address at its own bound is
refused. So many addresses of one device that keep opening connections are refused, cheaply,
instead of cutting each other's.

Loopback peers (the application, a mirror on this machine, any other local process) have a pool of
their own that the network never reaches. A loopback request that carries the application's key
marks its connection as the application's. Requests without it share a bound on how many of them
are answered at once, so that the rest of the pool stays for the application, and their waiting
connections are cut before the application's.
"""

import select
import socket
import threading
import time

from .limits import NEIGHBOURHOOD, PEER, TOTAL, is_loopback, neighbourhood

WAITING, HEAD, BUSY = "waiting", "head", "busy"


class Connection:
    __slots__ = ("socket", "peer", "group", "loopback", "state", "since", "own", "counted_busy", "threaded")

    def __init__(self, connection, peer, loopback):
        self.socket = connection
        self.peer = peer
        self.group = neighbourhood(peer)
        self.loopback = loopback
        self.state = WAITING
        self.since = time.monotonic()
        self.own = False
        self.counted_busy = False
        # Set once a thread answers it; before, it waits for its first bytes in the accepting loop.
        self.threaded = False


def has_input(connection):
    """Whether the peer has sent something not read yet (or closed its end): the connection is on
    its way to a request, not idle."""
    try:
        poller = select.poll()
        poller.register(connection, select.POLLIN)
        return bool(poller.poll(0))
    except (OSError, ValueError):
        return True


class ConnectionTable:
    def __init__(self, network_shares, loopback_total, loopback_other_requests, loopback_quiet=None):
        self.network = network_shares
        self.loopback_total = loopback_total
        self.loopback_other_requests = loopback_other_requests
        self.loopback_quiet = loopback_total if loopback_quiet is None else loopback_quiet
        self._lock = threading.Lock()
        self._entries = {}
        # The same entries by peer address, in the order they came; and the network's addresses by
        # neighbourhood: a newcomer looks only at the addresses that could make room for it.
        self._by_peer = {}
        self._network_peers = {}
        self._loopback = 0
        self._other_busy = 0
        self._cut_unthreaded = []
        self.cut_count = 0

    # ---- a connection's life

    def admit(self, connection, peer):
        """Takes the new connection in, cutting a waiting one where a bound is reached; False when
        none can be cut."""
        loopback = is_loopback(peer)
        with self._lock:
            if loopback:
                if self._loopback >= self.loopback_total:
                    candidates = [entry for address, entries in self._by_peer.items() if is_loopback(address) for entry in entries.values()]
                    if not self._cut(self._victim(candidates)):
                        return False
                self._loopback += 1
            else:
                # A cut may make room within one bound and leave the next one in the way.
                for _ in range(3):
                    refusal = self.network.refusal(peer)
                    if refusal is None or not self._cut(self._victim(self._network_candidates(peer, refusal))):
                        break
                if not self.network.take(peer):
                    return False
            entry = self._entries[connection] = Connection(connection, peer, loopback)
            self._by_peer.setdefault(peer, {})[connection] = entry
            if not loopback:
                self._network_peers.setdefault(entry.group, set()).add(peer)
            return True

    def hand_over(self, connection):
        """A thread takes the connection (its first bytes have come)."""
        with self._lock:
            entry = self._entries.get(connection)
            if entry is not None:
                entry.threaded = True

    def take_cut(self):
        """The connections without a thread that were cut since the last call: their owner, the
        accepting loop, closes them."""
        with self._lock:
            cut, self._cut_unthreaded = self._cut_unthreaded, []
            return cut

    def request_started(self, connection):
        """The first byte of a request has come."""
        with self._lock:
            entry = self._entries.get(connection)
            if entry is not None and entry.state == WAITING:
                entry.state = HEAD
                entry.since = time.monotonic()

    def request_read(self, connection, own):
        """The request's head has been read; `own` when it carries the application's key. False
        when it may not be answered now: the connection was cut meanwhile, or it is a loopback
        request of someone else's and those being answered have reached their bound."""
        with self._lock:
            entry = self._entries.get(connection)
            if entry is None:
                return False
            if own and entry.loopback:
                entry.own = True
            if entry.loopback and not entry.own:
                if self._other_busy >= self.loopback_other_requests:
                    return False
                self._other_busy += 1
                entry.counted_busy = True
            entry.state = BUSY
            return True

    def request_answered(self, connection):
        """The answer has been sent: the connection waits for the next request."""
        with self._lock:
            entry = self._entries.get(connection)
            if entry is not None:
                self._uncount_busy(entry)
                entry.state = WAITING
                entry.since = time.monotonic()

    def release(self, connection):
        """The connection is being closed. Once this returns it is not touched here again."""
        with self._lock:
            entry = self._entries.pop(connection, None)
            if entry is not None:
                self._forget(entry)
                self._give_back(entry)

    def crowded(self, connection):
        """Whether a connection that has sent nothing for a while should make way now rather than
        wait longer: there are more than `loopback_quiet` loopback connections, or, on the network,
        its address holds more than its floor. A cut one counts as crowded."""
        with self._lock:
            entry = self._entries.get(connection)
            if entry is None:
                return True
            if entry.loopback:
                return self._loopback > self.loopback_quiet
            return len(self._by_peer[entry.peer]) > self.network.floor

    # ---- what tests and the log read

    def counts(self):
        with self._lock:
            return {"loopback": self._loopback, "network": self.network.held_in_all(), "other_busy": self._other_busy,
                    "cut": self.cut_count}

    def is_own(self, connection):
        with self._lock:
            entry = self._entries.get(connection)
            return entry is not None and entry.own

    # ---- cutting

    def _network_candidates(self, peer, refusal):
        if refusal == PEER:
            return []
        heavier = len(self._by_peer.get(peer, ())) + 1
        if refusal == NEIGHBOURHOOD:
            # Only a connection of an address above its floor gives the neighbourhood room.
            addresses = [address for address in self._network_peers.get(neighbourhood(peer), ())
                         if len(self._by_peer[address]) > heavier and self.network.above_floor(address)]
        else:
            assert refusal == TOTAL
            addresses = [address for addresses in self._network_peers.values() for address in addresses
                         if len(self._by_peer[address]) > heavier]
        return [entry for address in addresses for entry in self._by_peer[address].values()]

    def _victim(self, candidates):
        """The connection to cut among `candidates`, or None when all are being answered."""
        # The address that holds most goes first (on loopback all are one address); then the oldest.
        others = sorted((entry for entry in candidates if entry.state != BUSY and not entry.own),
                        key=lambda entry: (-len(self._by_peer[entry.peer]), entry.since))
        for entry in others:
            if entry.state == WAITING and not has_input(entry.socket):
                return entry
        if others:
            return others[0]
        own = [entry for entry in candidates if entry.state != BUSY and entry.own]
        return min(own, key=lambda entry: entry.since) if own else None

    def _cut(self, entry):
        if entry is None:
            return False
        del self._entries[entry.socket]
        self._forget(entry)
        self._give_back(entry)
        self.cut_count += 1
        if not entry.threaded:
            self._cut_unthreaded.append(entry.socket)
            return True
        # Under the lock: the owner cannot have closed the socket meanwhile, as it releases the
        # connection here before it closes it. Its thread finds the connection ended.
        try:
            entry.socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        return True

    def _forget(self, entry):
        entries = self._by_peer[entry.peer]
        del entries[entry.socket]
        if not entries:
            del self._by_peer[entry.peer]
            if not entry.loopback:
                addresses = self._network_peers[entry.group]
                addresses.discard(entry.peer)
                if not addresses:
                    del self._network_peers[entry.group]

    def _give_back(self, entry):
        self._uncount_busy(entry)
        if entry.loopback:
            self._loopback -= 1
        else:
            self.network.give_back(entry.peer)

    def _uncount_busy(self, entry):
        if entry.counted_busy:
            entry.counted_busy = False
            self._other_busy -= 1
