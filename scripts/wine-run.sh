#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs a Windows program under wine in a private prefix,
# setting the prefix up on first use (wine-prefix.sh).
#
# A 64-bit program runs under wine's 64-bit loader, as the process this script becomes:
# Debian's `wine` runs the 32-bit loader, which starts a 64-bit program from start.exe, a
# process of its own that keeps a SIGINT (a script's Ctrl+C) from reaching the program.
prefix=$1
shift
here=$(dirname "$0")
"$here/wine-prefix.sh" "$prefix" || exit 1
export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
wine64=/usr/lib/wine/wine64
if [ -f "$1" ] && [ -x "$wine64" ] && [ "$("$here/pe-bits.sh" "$1" 2>/dev/null)" = 64 ]; then
    exec "$wine64" "$@"
fi
exec wine "$@"
