#!/usr/bin/env bash
# wine-prefix.sh [--fresh] PREFIX: makes PREFIX a ready wine prefix. Without --fresh a prefix
# that is ready already is left as it is; with it, PREFIX is replaced by a new one (for the
# private prefixes of the test suites).
#
# Booting a prefix (wineboot) takes a minute or more, so a build tree boots one prefix once and
# every prefix inside the tree is a copy of it:
# - the base is BUILDTREE/wineprefix-base, where BUILDTREE is the nearest folder above PREFIX
#   that holds a CMakeCache.txt, or the prefix named by $TONEGATE_WINE_BASE ("none": no base,
#   every prefix booted on its own, as a prefix outside any build tree is);
# - the base is booted when it is missing or was booted by another wine (its stamp holds the
#   output of `wine --version` and the date of wine.inf), and kept for the next run;
# - a copy shares the base's system folders (system32, syswow64, winsxs: wine's own DLLs, never
#   written once booted) through hard links and has its own registry and everything else, so
#   nothing done in a copy reaches the base or another copy.
#
# First use of wine and parallel setups are where a boot goes wrong, so:
# - one lock for every wineboot of this user: parallel setups boot one after the other, and a
#   setup that waited finds the prefix ready when another has booted it meanwhile; copies of a
#   base wait while it boots;
# - a wine server still serving an earlier prefix at this path is stopped and waited for
#   before the prefix is removed, and after the boot the tool waits for the prefix's own server
#   to exit, so that the registry is on disk before anything else starts;
# - a failed boot is retried (twice) after stopping its server, and every failed attempt
#   prints what wineboot said.
# A prefix is ready when its system.reg exists and no boot or copy of ours is under way in it
# (the marker .tonegate-booting). A prefix this script did not create is never removed without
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
export WINEDLLOVERRIDES="mscoree,mshtml="
shared_folders=(drive_c/windows/system32 drive_c/windows/syswow64 drive_c/windows/winsxs)

ready() { [ -f "$1/system.reg" ] && [ ! -e "$1/.tonegate-booting" ]; }

# The base prefix of PREFIX's build tree, or nothing.
base_of() {
    local dir
    case "${TONEGATE_WINE_BASE:-}" in
        none) return 0 ;;
        ?*) realpath -m "$TONEGATE_WINE_BASE"; return 0 ;;
    esac
    dir=$(dirname "$1")
    while [ "$dir" != / ]; do
        if [ -f "$dir/CMakeCache.txt" ]; then
            echo "$dir/wineprefix-base"
            return 0
        fi
        dir=$(dirname "$dir")
    done
}

# What a base was booted by: the wine and its prefix template.
wine_stamp() {
    local inf
    printf '%s %s\n' "$(wine --version 2>/dev/null)" "$(stat -c %Y /usr/share/wine/wine.inf 2>/dev/null)"
}

# Stops the wine server of prefix $1 (if one runs) and waits until it has gone.
stop_server() {
    [ -d "$1" ] || return 0
    WINEPREFIX=$1 wineserver -k >/dev/null 2>&1
    WINEPREFIX=$1 wineserver -w >/dev/null 2>&1
    return 0
}

# boot TARGET FRESH: boots TARGET, holding the lock of every wineboot of this user.
boot() {
    local target=$1 fresh=$2 log status attempt attempts=3
    local lock=${TMPDIR:-/tmp}/tonegate-wineboot-$(id -u).lock
    exec 9>"$lock"
    if ! flock -w 900 9; then
        echo "wine-prefix: waited 900 s for $lock (another wineboot) in vain; $target not set up" >&2
        return 1
    fi
    if [ "$fresh" -eq 0 ] && ready "$target"; then
        exec 9>&-
        return 0
    fi
    log=$(mktemp)
    for attempt in $(seq 1 $attempts); do
        stop_server "$target"
        if [ "$fresh" -eq 1 ] || [ -e "$target/.tonegate-booting" ]; then
            rm -rf "$target"
        fi
        mkdir -p "$target" && touch "$target/.tonegate-booting"
        # wine's errors go to the log (fixme lines left out); the lock is not passed on to the
        # wine server, which outlives this script.
        WINEPREFIX=$target WINEDEBUG=fixme-all wineboot -i >"$log" 2>&1 9>&-
        status=$?
        # The server writes the registry when it exits.
        WINEPREFIX=$target WINEDEBUG=-all wineserver -w 9>&-
        if [ $status -eq 0 ] && [ -f "$target/system.reg" ]; then
            rm -f "$target/.tonegate-booting" "$log"
            exec 9>&-
            return 0
        fi
        {
            echo "wine-prefix: attempt $attempt of $attempts to set up $target failed:"
            if [ $status -ne 0 ]; then
                echo "  wineboot -i exited with status $status"
            else
                echo "  wineboot -i left no system.reg"
            fi
            sed 's/^/  | /' "$log"
        } >&2
    done
    rm -f "$log"
    exec 9>&-
    echo "wine-prefix: giving up on $target" >&2
    return 1
}

# base_ready BASE: BASE is booted by the wine of this machine (booting it if not).
base_ready() {
    local base=$1 stamp
    stamp=$(wine_stamp)
    if ready "$base" && [ "$(cat "$base/.tonegate-base" 2>/dev/null)" = "$stamp" ]; then
        return 0
    fi
    exec 8>"$base.lock"
    flock -x 8
    if ! ready "$base" || [ "$(cat "$base/.tonegate-base" 2>/dev/null)" != "$stamp" ]; then
        echo "wine-prefix: booting the base prefix $base (once for this build tree)" >&2
        boot "$base" 1 || { exec 8>&-; return 1; }
        printf '%s\n' "$stamp" >"$base/.tonegate-base"
    fi
    exec 8>&-
}

# copy_base BASE: PREFIX becomes a copy of BASE.
copy_base() {
    local base=$1 folder file
    exec 8>"$base.lock"
    flock -s 8  # no boot of the base while it is copied
    stop_server "$prefix"
    rm -rf "$prefix"
    mkdir -p "$prefix" && touch "$prefix/.tonegate-booting"
    cp -al "$base/." "$prefix/" || { exec 8>&-; return 1; }
    rm -f "$prefix/.tonegate-base"
    # Only the shared system folders stay linked: every other file gets a copy of its own.
    local keep=()
    for folder in "${shared_folders[@]}"; do keep+=(! -path "$prefix/$folder/*"); done
    while IFS= read -r -d '' file; do
        cp -p "$file" "$file.tonegate-copy" && mv -f "$file.tonegate-copy" "$file" ||
            { exec 8>&-; return 1; }
    done < <(find "$prefix" -type f "${keep[@]}" -print0)
    rm -f "$prefix/.tonegate-booting"
    exec 8>&-
}

base=$(base_of "$prefix")
if [ "$base" = "$prefix" ]; then  # the base itself, booted ahead of its copies
    base_ready "$prefix"
    exit
fi
[ $fresh -eq 0 ] && ready "$prefix" && exit 0
if [ -z "$base" ]; then
    boot "$prefix" $fresh
    exit
fi
base_ready "$base" || exit 1
# One copy at a time into PREFIX; a setup that waited finds it ready.
exec 7>"$prefix.lock"
flock -x 7
[ $fresh -eq 0 ] && ready "$prefix" && exit 0
copy_base "$base" || { echo "wine-prefix: copying $base to $prefix failed" >&2; exit 1; }
