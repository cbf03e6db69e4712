#!/usr/bin/env bash
# demo.sh BUILD_DIR [DRIVER]: the demo under wine. Registers the simulated loopback device of
# BUILD_DIR ("Tonegate Loopback", real-time clock) in a private prefix beside it
# (BUILD_DIR/../demo-prefix) and runs tonegate-demo against BUILD_DIR's tonegate.dll. The
# captured audio lands in BUILD_DIR/tonegate-demo.wav.
set -euo pipefail

build=$(realpath "${1:?usage: $0 BUILD_DIR [DRIVER]}")
shift
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(dirname "$build")/demo-prefix
for f in tonegate.dll simdevice.dll tonegate-demo.exe; do
    [ -f "$build/$f" ] || { echo "$build/$f is missing: build it first" >&2; exit 1; }
done
pe=$(od -An -tu4 -j60 -N4 "$build/simdevice.dll" | tr -d ' ')  # offset of the PE header
if od -An -tx1 -j"$pe" -N6 "$build/simdevice.dll" |
    grep -q '50 45 00 00 64 86'; then
    bits=64
else
    bits=32
fi

echo "Registering \"Tonegate Loopback\" ($bits-bit) in $prefix"
"$here/register-device.sh" "$prefix" "$bits" "$build/simdevice.dll" "Tonegate Loopback" \
    Clock=timer >/dev/null
cd "$build"
status=0
"$here/wine-run.sh" "$prefix" "$build/tonegate-demo.exe" --wav tonegate-demo.wav "$@" || status=$?
[ -f tonegate-demo.wav ] && echo "WAV file: $build/tonegate-demo.wav"
exit "$status"
