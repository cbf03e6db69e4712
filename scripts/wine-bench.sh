#!/usr/bin/env bash
# wine-bench.sh BUILD_DIR [PERIODS]: the buffer switch of BUILD_DIR's real tonegate.dll under
# wine, under the load of an application thread (with copies of 1.5 and of 8 periods) and
# without it (the 64-bit DLL also at 32 + 32 channels), what its exports cost after copies
# ended, and what a long take of hand-overs keeps.
# Registers the devices of bench/wine/devices.txt in a private prefix beside the build
# (BUILD_DIR/bench-prefix, kept between runs) and runs tonegate-switch-timing,
# tonegate-export-cost and tonegate-long-take against them. To tell
# two builds apart by a few percent, see wine-ab.sh.
set -euo pipefail

build=$(realpath "${1:?usage: $0 BUILD_DIR [PERIODS]}")
periods=${2:-4000}
here=$(cd "$(dirname "$0")" && pwd)
prefix=$build/bench-prefix
for f in tonegate.dll simdevice.dll tonegate-switch-timing.exe tonegate-export-cost.exe \
    tonegate-long-take.exe; do
    [ -f "$build/$f" ] || { echo "$build/$f is missing: build it first" >&2; exit 1; }
done
bits=$("$here/pe-bits.sh" "$build/simdevice.dll")
"$here/register-device.sh" "$prefix" "$bits" "$build/simdevice.dll" \
    --devices "$here/../bench/wine/devices.txt" >/dev/null
cd "$build"
"$here/wine-run.sh" "$prefix" "$build/tonegate-switch-timing.exe" "Bench Device" "$periods"
"$here/wine-run.sh" "$prefix" "$build/tonegate-switch-timing.exe" "Bench Device" "$periods" long
"$here/wine-run.sh" "$prefix" "$build/tonegate-switch-timing.exe" "Bench Device" "$periods" idle
# The 64-bit DLL also at the 32-bit one's 32 + 32 channels, where the application hands each
# port a copy twice as often.
if [ "$bits" = 64 ]; then
    "$here/wine-run.sh" "$prefix" "$build/tonegate-switch-timing.exe" "Bench Device 32" "$periods"
fi
"$here/wine-run.sh" "$prefix" "$build/tonegate-export-cost.exe" "Bench Stepped"
"$here/wine-run.sh" "$prefix" "$build/tonegate-long-take.exe" "Bench Long Take" 40
