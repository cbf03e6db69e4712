#!/usr/bin/env bash
# wine-bench.sh BUILD_DIR [PERIODS]: the buffer switch of BUILD_DIR's real tonegate.dll under
# wine, under the load of an application thread and without it, and what its exports cost
# after copies ended. Registers the devices of
# bench/wine/devices.txt in a private prefix beside the build (BUILD_DIR/bench-prefix, kept
# between runs) and runs tonegate-switch-timing and tonegate-export-cost against them.
set -euo pipefail

build=$(realpath "${1:?usage: $0 BUILD_DIR [PERIODS]}")
periods=${2:-4000}
here=$(cd "$(dirname "$0")" && pwd)
prefix=$build/bench-prefix
for f in tonegate.dll simdevice.dll tonegate-switch-timing.exe tonegate-export-cost.exe; do
    [ -f "$build/$f" ] || { echo "$build/$f is missing: build it first" >&2; exit 1; }
done
pe=$(od -An -tu4 -j60 -N4 "$build/simdevice.dll" | tr -d ' ')  # offset of the PE header
if od -An -tx1 -j"$pe" -N6 "$build/simdevice.dll" | grep -q '50 45 00 00 64 86'; then
    bits=64
else
    bits=32
fi
"$here/register-device.sh" "$prefix" "$bits" "$build/simdevice.dll" \
    --devices "$here/../bench/wine/devices.txt" >/dev/null
cd "$build"
"$here/wine-run.sh" "$prefix" "$build/tonegate-switch-timing.exe" "Bench Device" "$periods"
"$here/wine-run.sh" "$prefix" "$build/tonegate-switch-timing.exe" "Bench Device" "$periods" idle
"$here/wine-run.sh" "$prefix" "$build/tonegate-export-cost.exe" "Bench Stepped"
