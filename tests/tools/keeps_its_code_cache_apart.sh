#!/bin/sh
# vorlen-compile runs its script engine with flags of its own, and V8 refuses code compiled under
# other flags. Its compiled scripts must live beside the application's, not replace them: the
# application's cache files stay as they were, the command's own land in a folder of their own,
# and a second run takes them as they are (V8 accepted them, so nothing is written again).
# Usage: keeps_its_code_cache_apart.sh VORLEN_COMPILE PROGRAM
set -eu
compile=$1
program=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CACHE_HOME="$home"
unset VORLEN_NO_SCRIPT_CACHE
cache="$home/Vorlen Davuve/ScriptCache"
mkdir -p "$cache"
printf 'the application data\n' > "$cache/coffee-script.v8cache"
printf 'the application data\n' > "$cache/inferencer.v8cache"

fail() { echo "FAIL: $*" >&2; exit 1; }

"$compile" "$program" > "$home/first.js" 2>/dev/null || fail "the first run failed"
for name in coffee-script inferencer; do
    [ "$(cat "$cache/$name.v8cache")" = "the application data" ] || fail "the application's $name.v8cache was replaced"
done
set -- "$cache"/flags-*/coffee-script.v8cache
[ -f "$1" ] || fail "no compiled compiler script in a folder of the command's own: $(ls -R "$cache")"
own=$(dirname "$1")
[ -f "$own/inferencer.v8cache" ] || fail "no compiled inferencer script in $own"
before=$(cksum "$own/coffee-script.v8cache" "$own/inferencer.v8cache")

"$compile" "$program" > "$home/second.js" 2>/dev/null || fail "the second run failed"
after=$(cksum "$own/coffee-script.v8cache" "$own/inferencer.v8cache")
[ "$before" = "$after" ] || fail "the second run wrote its cache again: V8 refused the first run's data"
cmp -s "$home/first.js" "$home/second.js" || fail "the run from the cache printed other JavaScript"
echo "ok: the command's compiled scripts are in $(basename "$own") and were reused"
