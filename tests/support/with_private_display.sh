#!/bin/sh
# Runs a window test program on an X server of its own: Xvfb on a display number it picks itself
# (-displayfd), ended when the program ends. Each window test drives its display's pointer,
# keyboard, focus and clipboard; on a display of its own it may run beside other tests, where on
# one shared display it had to run alone while every other test waited.
#
#   with_private_display.sh PROGRAM [ARGUMENTS...]
#
# Without Xvfb the program runs on the display it was given.
if ! command -v Xvfb >/dev/null 2>&1; then
  exec "$@"
fi

fifo_dir=$(mktemp -d "${TMPDIR:-/tmp}/vorlen-display.XXXXXX") || exit 1
mkfifo "$fifo_dir/number" || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo_dir/number" >/dev/null 2>&1 &
server=$!
# Xvfb writes its display number once it accepts connections; it closes the pipe without a number
# when it cannot start.
read -r number <"$fifo_dir/number" || number=""
rm -rf "$fifo_dir"
if [ -z "$number" ]; then
  echo "with_private_display: Xvfb did not start" >&2
  kill "$server" 2>/dev/null
  exit 1
fi

# The server ends with this script, whichever way the program ends or this script is ended (CTest
# ends a test that runs past its time-out).
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
trap 'exit 143' TERM INT HUP

DISPLAY=":$number" "$@" &
program=$!
# A signal to this script ends the program too before the trap ends the server.
trap 'kill "$program" 2>/dev/null; exit 143' TERM INT HUP
status=0
wait "$program" || status=$?
exit "$status"
