#!/usr/bin/env bash
# setup-prefix.sh PREFIX BITS BUILDDIR: a fresh wine prefix for the tonegate-cli tests with the
# devices of devices.txt registered.
set -euo pipefail
prefix=$1 bits=$2 build=$3
here=$(cd "$(dirname "$0")" && pwd)
scripts=$here/../../scripts
# A wine server still serving an earlier run of this prefix goes first.
if [ -d "$prefix" ]; then
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
fi
rm -rf "$prefix"
"$scripts/wine-run.sh" "$prefix" cmd /c exit 0 >/dev/null 2>&1
while IFS="|" read -r name values; do
    case "$name" in '#'*|'') continue ;; esac
    # shellcheck disable=SC2086
    "$scripts/register-device.sh" "$prefix" "$bits" "$build/simdevice.dll" "$name" $values >/dev/null
done < "$here/devices.txt"
echo "tonegate-cli wine prefix ready: $prefix"
