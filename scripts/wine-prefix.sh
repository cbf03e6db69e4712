#!/usr/bin/env bash
# wine-prefix.sh [--fresh] PREFIX: makes PREFIX a ready wine prefix. Without --fresh a prefix
# that is ready already is left as it is; with it, PREFIX is removed first and booted anew
# (for the private prefixes of the test suites).
#
# First use of wine and parallel setups are where a boot goes wrong, so:
# - one lock for every wineboot of this user: parallel setups boot one after the other, and a
#   setup that waited finds the prefix ready when another has booted it meanwhile;
# - a wine server still serving an earlier prefix at this path is stopped and waited for
#   before the prefix is removed, and after the boot the tool waits for the prefix's own server
#   to exit, so that the registry is on disk before anything else starts;
# - a failed boot is retried (twice) after stopping its server, and every failed attempt
#   prints what wineboot said.
# A prefix is ready when its system.reg exists and no boot of ours is under way in it (the
# marker .tonegate-booting). A prefix this script did not create is never removed without
# --fresh.
set -uo pipefail

fresh=0
if [ "${1:-}" = --fresh ]; then
    fresh=1
    shift
fi
if [ $# -ne 1 ]; then
    echo "usage: $0 [--fresh] PREFIX" >&2
    exit 2
fi
prefix=$(realpath -m "$1")
export WINEPREFIX=$prefix WINEDLLOVERRIDES="mscoree,mshtml="
booting=$prefix/.tonegate-booting

ready() { [ -f "$prefix/system.reg" ] && [ ! -e "$booting" ]; }

# Stops the wine server of this prefix (if one runs) and waits until it has gone.
stop_server() {
    [ -d "$prefix" ] || return 0
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    return 0
}

[ $fresh -eq 0 ] && ready && exit 0

lock=${TMPDIR:-/tmp}/tonegate-wineboot-$(id -u).lock
exec 9>"$lock"
if ! flock -w 900 9; then
    echo "wine-prefix: waited 900 s for $lock (another wineboot) in vain; $prefix not set up" >&2
    exit 1
fi
[ $fresh -eq 0 ] && ready && exit 0

log=$(mktemp)
trap 'rm -f "$log"' EXIT
attempts=3
for attempt in $(seq 1 $attempts); do
    stop_server
    if [ $fresh -eq 1 ] || [ -e "$booting" ]; then
        rm -rf "$prefix"
    fi
    mkdir -p "$prefix" && touch "$booting"
    # wine's errors go to the log (fixme lines left out); the lock is not passed on to the
    # wine server, which outlives this script.
    WINEDEBUG=fixme-all wineboot -i >"$log" 2>&1 9>&-
    status=$?
    # The server writes the registry when it exits.
    WINEDEBUG=-all wineserver -w 9>&-
    if [ $status -eq 0 ] && [ -f "$prefix/system.reg" ]; then
        rm -f "$booting"
        exit 0
    fi
    {
        echo "wine-prefix: attempt $attempt of $attempts to set up $prefix failed:"
        if [ $status -ne 0 ]; then
            echo "  wineboot -i exited with status $status"
        else
            echo "  wineboot -i left no system.reg"
        fi
        sed 's/^/  | /' "$log"
    } >&2
done
echo "wine-prefix: giving up on $prefix" >&2
exit 1
