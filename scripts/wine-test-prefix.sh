#!/usr/bin/env bash
# wine-test-prefix.sh PREFIX BITS BUILDDIR: a fresh wine prefix for the wine tests, with the
# test devices of tests/wine/devices.txt ("NAME|Value=Data ...") registered (when the simulated device is built).
set -euo pipefail
prefix=$1 bits=$2 build=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$prefix"
"$here/wine-run.sh" "$prefix" cmd /c exit 0 >/dev/null 2>&1
devices="$here/../tests/wine/devices.txt"
if [ -f "$build/simdevice.dll" ] && [ -f "$devices" ] && [ -x "$here/register-device.sh" ]; then
    while IFS="|" read -r name values; do
        case "$name" in '#'*|'') continue ;; esac
        # shellcheck disable=SC2086
        "$here/register-device.sh" "$prefix" "$bits" "$build/simdevice.dll" "$name" $values
    done < "$devices"
fi
echo "wine prefix ready: $prefix"
