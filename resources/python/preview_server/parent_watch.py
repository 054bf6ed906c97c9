"""Notices that the application which started the server has gone, so no server outlives it.

The process is named by its id. A process that has ended but not yet been reaped counts as gone,
and so does a new process that has taken over the same id (its start time differs).

The watch sleeps until the process ends: a process file descriptor (pidfd) becomes readable at
that moment, so nothing wakes while the application runs. Where the system has none, the watch
looks again every `POLL_SECONDS`.
"""

import os
import select

POLL_SECONDS = 0.1


def process_state(pid):
    """(state letter, start time) from /proc, or None when there is no such process."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as stat_file:
            text = stat_file.read().decode("ascii", "replace")
    except OSError:
        return None
    # The command name (field 2) is in parentheses and may itself hold spaces or parentheses.
    fields = text[text.rfind(")") + 2:].split()
    if len(fields) < 20:
        return None
    return fields[0], fields[19]


class ParentWatch:
    def __init__(self, pid):
        self.pid = pid
        state = process_state(pid) if pid is not None else None
        self._start_time = state[1] if state else None
        self._pidfd = None
        if pid is not None and hasattr(os, "pidfd_open"):
            try:
                self._pidfd = os.pidfd_open(pid)
            except OSError:
                pass  # gone already, or a system without process file descriptors

    @staticmethod
    def from_environment(value):
        """A watch of the id in PARENT_PROCESS; one that watches nothing when it is unset or not an id."""
        text = (value or "").strip()
        if not (text.isascii() and text.isdigit()) or int(text) <= 0:
            return ParentWatch(None)
        return ParentWatch(int(text))

    @property
    def watching(self):
        return self.pid is not None

    def wait(self, wake_fd):
        """Returns once the process may have ended, or `wake_fd` is readable (its bytes are read).
        Asks no question of the process: `is_gone` says whether it has ended."""
        watched = [wake_fd]
        if self._pidfd is not None:
            watched.append(self._pidfd)
        timeout = POLL_SECONDS if self.pid is not None and self._pidfd is None else None
        readable, _, _ = select.select(watched, [], [], timeout)
        if wake_fd in readable:
            try:
                os.read(wake_fd, 512)
            except BlockingIOError:
                pass

    def is_gone(self):
        if self.pid is None:
            return False
        try:
            os.kill(self.pid, 0)
        except ProcessLookupError:
            return True
        except PermissionError:
            pass  # alive, owned by someone else
        state = process_state(self.pid)
        if state is None:
            # Without /proc the signal test above is all there is.
            return not os.path.isdir("/proc/self")
        letter, start_time = state
        if letter in ("Z", "X"):
            return True
        return self._start_time is not None and start_time != self._start_time
