"""Which user owns the other end of a loopback TCP connection.

Any user of this machine can connect to 127.0.0.1, so a loopback peer alone does not make a caller
the application. The kernel lists every TCP socket of the network namespace in /proc/net/tcp with
its owner; the caller's socket is the one whose local end is the peer's address and port and whose
remote end is this server's port.
"""

import socket
import struct

TCP_TABLE = "/proc/net/tcp"


def _endpoint(text):
    """("127.0.0.1", 8080) from the table's "0100007F:1F90" (the address in host byte order)."""
    address, _, port = text.partition(":")
    return socket.inet_ntoa(struct.pack("=I", int(address, 16))), int(port, 16)


def peer_uid(peer_address, peer_port, server_port, table=TCP_TABLE):
    """The user id owning the peer's socket, or None when it cannot be found."""
    try:
        with open(table) as lines:
            next(lines, None)  # the heading
            for line in lines:
                fields = line.split()
                if len(fields) < 8:
                    continue
                try:
                    local, remote = _endpoint(fields[1]), _endpoint(fields[2])
                    uid = int(fields[7])
                except (ValueError, struct.error, OSError):
                    continue
                if local == (peer_address, peer_port) and remote[1] == server_port:
                    return uid
    except OSError:
        return None
    return None
