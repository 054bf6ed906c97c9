"""Local preview server of Vorlen Davuve.

Usage: python3 run.py   (no arguments; the application starts it as a child process)

Environment (the application sets these on top of the usual environment):
  PYTHONUNBUFFERED=1, PYTHONDONTWRITEBYTECODE=1, DESKTOPAPP=1
  BUNDLE_RESOURCE_PATH  the application's resource folder ("DeviceImages", "VorlenTranspiler" are
                        served from it); when unset, the folder above this script's own folder
  TEMPDIR               the user's temporary folder (nothing is written there today)
  PARENT_PROCESS        the application's process id; the server ends once that process is gone
  PREVIEW_PORT          set only for a server that takes the place of one that died: the port to
                        listen on where it is free
  PREVIEW_KEY           the application's key for this launch (32 to 128 hexadecimal digits): a
                        request from this machine that carries it is the application's own, and
                        what those may hold is set aside for them; see preview_server/app_key.py

It listens on every IPv4 interface (phones on the network mirror the prototype) on a port the
system picks (PREVIEW_PORT where given and free), and then prints one line on standard output:
  {"signal": "ready", "url": "http://127.0.0.1:PORT"}
Every request afterwards gives one plain log line on standard output. SIGTERM ends it at once.

The API ("POST /_server/api/mount" and ".../eval", JSON in and out) answers only callers on this
machine; see preview_server/api.py. Files are served only from mounted folders and from the two
resource folders; see preview_server/handler.py. Connections are bounded per address, per
neighbourhood of addresses and in all, with a pool kept for this machine and room in it kept for the
application; a waiting connection makes way for a new one, and one that sends nothing is closed
within seconds where connections crowd; requests must arrive whole and in time;
see preview_server/limits.py and preview_server/connections.py.
"""

import os
import sys

from preview_server.app import main

if __name__ == "__main__":
    sys.exit(main(os.environ, os.path.dirname(os.path.abspath(__file__))))
