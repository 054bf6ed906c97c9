"""Notices that the application which started the server has gone, so no server outlives it.

The process is named by its id. A process that has ended but not yet been reaped counts as gone,
and so does a new process that has taken over the same id (its start time differs).
"""

import os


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
