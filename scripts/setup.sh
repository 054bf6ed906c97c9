#!/usr/bin/env bash
# Installs everything the build needs on a Debian 12 machine. Idempotent: packages already present
# are skipped, and the unpacked V8 library is reused when it is already there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config python3 xvfb xdotool xauth
  # compiler cache: a second build of the same sources (another clone, a clean build) reuses objects
  ccache
  # the test build links its programs with lld, much faster than the default linker
  lld
  # the application tests run each file on a display of its own with a window manager, whose
  # close request they send with wmctrl
  openbox wmctrl
  # the window tests read X window attributes (override-redirect) with xwininfo
  x11-utils
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # the fuzz targets: clang, and libFuzzer with clang's sanitizer runtimes
  clang libclang-rt-14-dev
  libicu-dev nlohmann-json3-dev libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libcairo2-dev libpango1.0-dev libkainjow-mustache-dev libavahi-client-dev libavahi-glib-dev
  librsvg2-dev
  # linked projects' zip archives are unpacked in the application with libarchive
  libarchive-dev
  # fontconfig's fallback for the editor: Chinese, Japanese and Korean text, and colour emoji
  # (Debian ships no Roboto Mono: the code font is DejaVu Sans Mono, from fonts-dejavu-core, its
  # oblique face from fonts-dejavu-extra); the completion list's descriptions are set in Roboto
  fonts-noto-cjk fonts-noto-color-emoji fonts-dejavu-core fonts-dejavu-extra fonts-roboto-unhinted
  # the preview reads a dropped video's size with GStreamer's discoverer (MP4 and QuickTime through
  # the good plug-ins' demuxer, common codecs through libav); its tests make videos with ffmpeg
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-libav ffmpeg
  # the preview server's network-peer test gives a private network namespace an address
  iproute2
  # the server's announcement on the network is checked against a private Avahi daemon, in a
  # network namespace of its own, with avahi-browse
  avahi-daemon avahi-utils
  # the clipboard tests read and set the X clipboard with xclip and read our RTF back with unrtf
  xclip unrtf
  # MIDI input goes through RtMidi; its tests play notes through a JACK server on the dummy driver
  librtmidi-dev jackd2
  # the application's single instance talks over the session bus (tests run one of their own with
  # dbus-run-session); run-app.sh registers the "vorlen" link handler with xdg-mime
  dbus-daemon
  # run-time libraries of Debian's libnode (V8), which may have to be unpacked by hand below
  libbrotli1 libc-ares2 libnghttp2-14 libssl3 libuv1 zlib1g
  # linked projects are unpacked with unzip; links and files open through xdg-open; the file
  # manager and notifications are reached on the session bus (dbus-daemon, also for the tests,
  # whose stand-in file manager is a Python service on Debian's GObject bindings)
  unzip xdg-utils dbus python3-gi
  # the Photoshop export script renders layers with psd-tools (Debian's, for Debian's python3); its
  # tests make documents with ImageMagick and run an export under a comma-decimal locale
  python3-psd-tools imagemagick locales
  # the runtime library's tests run in real engines: WebKitGTK through its WebDriver, and Chromium
  # (a phone's browser, with touch emulation) through ChromeDriver
  webkit2gtk-driver chromium chromium-driver
)

sudo_if_needed() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_if_needed apt-get update -qq
  DEBIAN_FRONTEND=noninteractive sudo_if_needed apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale that writes decimals with a comma, for the tests that check locale-free number text.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo_if_needed sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | sudo_if_needed tee -a /etc/locale.gen >/dev/null
  sudo_if_needed locale-gen >/dev/null
fi

# Node.js bundles the compiler at build time and runs the module builder's compiles. A machine that
# already has a Node.js keeps it; otherwise Debian's is installed.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  DEBIAN_FRONTEND=noninteractive sudo_if_needed apt-get install -y -qq --no-install-recommends nodejs npm
fi

# V8 comes from Debian's libnode. Where apt can install it beside the machine's Node.js, use the
# system copy; otherwise fetch the two packages with apt and unpack them into the build tree.
v8_root="$top/build/third_party/libnode"
if [ -f /usr/include/node/v8.h ] && [ -e /usr/lib/x86_64-linux-gnu/libnode.so.108 ] \
   && dpkg-query -W -f='${Status}' libnode-dev 2>/dev/null | grep -q 'install ok installed'; then
  echo "setup: using the system's libnode"
elif [ -f "$v8_root/usr/include/node/v8.h" ] && [ -e "$v8_root/usr/lib/x86_64-linux-gnu/libnode.so.108" ]; then
  :
elif DEBIAN_FRONTEND=noninteractive sudo_if_needed apt-get install -y -qq --no-install-recommends libnode-dev >/dev/null 2>&1; then
  echo "setup: installed libnode-dev with apt"
else
  echo "setup: unpacking Debian's libnode into $v8_root"
  work=$(mktemp -d)
  chmod 755 "$work" # apt downloads as its own unprivileged user
  (cd "$work" && apt-get download libnode108 libnode-dev >/dev/null)
  mkdir -p "$v8_root"
  for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$v8_root"; done
  ln -sf libnode.so.108 "$v8_root/usr/lib/x86_64-linux-gnu/libnode.so"
  rm -rf "$work"
fi

# CoffeeScript, pinned by package-lock.json.
if [ ! -f "$top/node_modules/coffee-script/package.json" ] || \
   [ "$top/package-lock.json" -nt "$top/node_modules/.package-lock.json" ]; then
  (cd "$top" && npm ci --no-audit --no-fund --loglevel=error)
fi
