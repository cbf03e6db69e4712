#!/usr/bin/env bash
# demo_test.sh BUILDDIR PREFIX: make demo's registration serves both bitnesses. Runs demo.sh on
# BUILDDIR (in PREFIX) with the other bitness built beside it, then lists the drivers with the
# tonegate-cli.exe of each build: both find "Tonegate Loopback". Skipped (77) when the other
# build is missing.
set -uo pipefail
build=$(realpath "$1") prefix=$2
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
case "$build" in
    */win32) other=$(dirname "$build")/win64 ;;
    *) other=$(dirname "$build")/win32 ;;
esac
if [ ! -f "$other/tonegate-cli.exe" ] || [ ! -f "$other/simdevice.dll" ]; then
    echo "skipped: $other is not built"
    exit 77
fi
rm -rf "$prefix"
failed=0
output=$(DEMO_PREFIX=$prefix "$scripts/demo.sh" "$build" 2>&1) || { echo "$output"; echo "FAIL: demo.sh"; failed=1; }
printf '%s\n' "$output" | grep -E "^Registered \"Tonegate Loopback\" in .* for (64-bit and 32-bit|32-bit and 64-bit) programs$" ||
    { echo "$output"; echo "FAIL: demo.sh did not register both bitnesses"; failed=1; }
for tool in "$build/tonegate-cli.exe" "$other/tonegate-cli.exe"; do
    list=$("$scripts/wine-run.sh" "$prefix" "$tool" list 2>&1)
    grep -qx "0  Tonegate Loopback" <<<"${list//$'\r'/}" ||
        { echo "$list"; echo "FAIL: $tool does not list \"Tonegate Loopback\""; failed=1; }
done
WINEPREFIX=$prefix wineserver -w
[ $failed -eq 0 ] && rm -rf "$prefix"
exit $failed
