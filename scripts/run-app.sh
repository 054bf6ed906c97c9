#!/usr/bin/env bash
# Installs what is missing, builds the application, registers it as the handler of "vorlen://"
# links for this user, and starts it (further arguments: project folders or links to open).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh

build=build/app
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLEN_TESTS=OFF -DVORLEN_BENCH=OFF
fi
cmake --build "$build" --target vorlen-davuve vorlen-compile
program="$top/$build/bin/vorlen-davuve"

# The desktop entry, with this build's program, so that xdg-open hands links to it.
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$applications"
sed "s|^Exec=vorlen-davuve |Exec=\"$program\" |" resources/linux/vorlen-davuve.desktop > "$applications/vorlen-davuve.desktop"
if command -v xdg-mime >/dev/null; then
  xdg-mime default vorlen-davuve.desktop x-scheme-handler/vorlen || echo "run-app: xdg-mime could not register the link handler" >&2
fi
command -v update-desktop-database >/dev/null && update-desktop-database "$applications" 2>/dev/null || true

# The application runs one instance per session bus; without a session bus it starts its own.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- "$program" "$@"
fi
exec "$program" "$@"
