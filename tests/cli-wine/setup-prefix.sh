#!/usr/bin/env bash
# setup-prefix.sh PREFIX BITS BUILDDIR: a fresh wine prefix for the tonegate-cli tests with the
# devices of devices.txt registered.
set -euo pipefail
prefix=$1 bits=$2 build=$3
here=$(cd "$(dirname "$0")" && pwd)
scripts=$here/../../scripts
rm -rf "$prefix"
"$scripts/wine-run.sh" "$prefix" cmd /c exit 0 >/dev/null 2>&1
while IFS="|" read -r name values; do
    case "$name" in '#'*|'') continue ;; esac
    # shellcheck disable=SC2086
    "$scripts/register-device.sh" "$prefix" "$bits" "$build/simdevice.dll" "$name" $values >/dev/null
done < "$here/devices.txt"
echo "tonegate-cli wine prefix ready: $prefix"
