#!/usr/bin/env bash
# wine-test-prefix.sh PREFIX BITS BUILDDIR [DEVICES]: a fresh wine prefix for a test suite (a
# copy of the build tree's booted one, see wine-prefix.sh), with the simulated devices of DEVICES
# (by default tests/wine/devices.txt) registered from BUILDDIR/simdevice.dll in the registry
# view of BITS. DEVICES holds one device per line,
# "NAME|Value=Data ..."; a device with the value Bits=other goes into the other bitness's view
# instead (there it is only listed: its DLL is of the wrong bitness to load). Says which step
# failed.
set -euo pipefail
prefix=$1 bits=$2 build=$3
here=$(cd "$(dirname "$0")" && pwd)
devices=${4:-$here/../tests/wine/devices.txt}
"$here/wine-prefix.sh" --fresh "$prefix" || { echo "error: no wine prefix at $prefix" >&2; exit 1; }
if [ -f "$build/simdevice.dll" ] && [ -f "$devices" ]; then
    own=$(mktemp) other=$(mktemp)
    trap 'rm -f "$own" "$other"' EXIT
    while IFS= read -r line; do
        case "$line" in
            '#'*|'') ;;
            *' Bits=other'*|*'|Bits=other'*) printf '%s\n' "${line/Bits=other/}" >>"$other" ;;
            *) printf '%s\n' "$line" >>"$own" ;;
        esac
    done <"$devices"
    "$here/register-device.sh" "$prefix" "$bits" "$build/simdevice.dll" --devices "$own" >/dev/null ||
        { echo "error: registering the devices of $devices in $prefix failed" >&2; exit 1; }
    if [ -s "$other" ]; then
        "$here/register-device.sh" "$prefix" $((96 - bits)) "$build/simdevice.dll" --devices "$other" \
            >/dev/null || { echo "error: registering the other bitness's devices failed" >&2; exit 1; }
    fi
fi
echo "wine prefix ready: $prefix"
