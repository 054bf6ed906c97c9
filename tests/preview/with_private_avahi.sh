#!/bin/sh
# Runs the given command beside a private Avahi daemon: in a network namespace and a mount
# namespace of its own (so no announcement leaves this machine and the daemon's run folder is
# private), on a private D-Bus bus that stands for the system bus. The command learns the bus from
# DBUS_SYSTEM_BUS_ADDRESS and VORLEN_PRIVATE_AVAHI=1. Exits 77 (skipped) where that cannot be had.
#
#   sh with_private_avahi.sh COMMAND...
set -u
if [ -z "${VORLEN_AVAHI_NAMESPACE:-}" ]; then
  command -v unshare >/dev/null 2>&1 && unshare -n -m true 2>/dev/null || { echo "unshare -n -m does not work here"; exit 77; }
  VORLEN_AVAHI_NAMESPACE=1 exec unshare -n -m -- sh "$0" "$@"
fi
command -v avahi-daemon >/dev/null 2>&1 || { echo "avahi-daemon is not installed"; exit 77; }
command -v avahi-browse >/dev/null 2>&1 || { echo "avahi-browse is not installed"; exit 77; }
ip link set lo up && ip link set lo multicast on || { echo "no network namespace of our own"; exit 77; }
mkdir -p /run/avahi-daemon && mount -t tmpfs tmpfs /run/avahi-daemon || { echo "no mount namespace of our own"; exit 77; }

work=$(mktemp -d)
cat > "$work/avahi.conf" <<'CONF'
[server]
host-name=vorlen-test
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
ratelimit-interval-usec=0
[publish]
publish-workstation=no
CONF

dbus-daemon --session --nofork --print-address=3 3>"$work/address" >/dev/null 2>&1 &
bus=$!
# The address is written once the bus listens.
tries=0
until [ -s "$work/address" ]; do
  tries=$((tries + 1)); [ $tries -gt 600 ] && { echo "the private bus did not start"; kill $bus; exit 1; }
  sleep 0.1
done
DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$work/address")
export DBUS_SYSTEM_BUS_ADDRESS
VORLEN_PRIVATE_AVAHI=1
export VORLEN_PRIVATE_AVAHI

avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "$work/avahi.conf" >"$work/daemon.log" 2>&1 &
daemon=$!

"$@"
status=$?
kill $daemon $bus 2>/dev/null
wait $daemon $bus 2>/dev/null
[ $status -ne 0 ] && cat "$work/daemon.log"
rm -rf "$work"
exit $status
