#!/usr/bin/env bash
# demo.sh BUILD_DIR [DRIVER]: the demo under wine. Registers the simulated loopback device
# ("Tonegate Loopback", real-time clock) in a private prefix (BUILD_DIR/../demo-prefix, or
# $DEMO_PREFIX) for
# BUILD_DIR's bitness and, when the other bitness is built beside it (build/win64 and
# build/win32), for that one too, so that tonegate-cli of either bitness finds it there; then
# runs tonegate-demo against BUILD_DIR's tonegate.dll. The captured audio lands in
# BUILD_DIR/tonegate-demo.wav.
set -euo pipefail

build=$(realpath "${1:?usage: $0 BUILD_DIR [DRIVER]}")
shift
here=$(cd "$(dirname "$0")" && pwd)
prefix=${DEMO_PREFIX:-$(dirname "$build")/demo-prefix}
for f in tonegate.dll simdevice.dll tonegate-demo.exe; do
    [ -f "$build/$f" ] || { echo "$build/$f is missing: build it first" >&2; exit 1; }
done

bitness() { "$here/pe-bits.sh" "$1"; }

bits=$(bitness "$build/simdevice.dll")
other=$((96 - bits))
otherBuild=$(dirname "$build")/win$other
builds=("$build")
if [ -f "$otherBuild/simdevice.dll" ] && [ "$(bitness "$otherBuild/simdevice.dll")" = "$other" ]; then
    builds+=("$otherBuild")
fi
# The 64-bit view first: wine's reg import, replacing a key in the 64-bit view, removes the
# 32-bit view's key of the same name as well.
for view in 64 32; do
    for dir in "${builds[@]}"; do
        [ "$(bitness "$dir/simdevice.dll")" = $view ] || continue
        # Loopback=512: the round trip of its reported latencies (256 + 256).
        "$here/register-device.sh" "$prefix" $view "$dir/simdevice.dll" "Tonegate Loopback" \
            Clock=timer Loopback=512 >/dev/null
    done
done
if [ ${#builds[@]} -eq 2 ]; then
    echo "Registered \"Tonegate Loopback\" in $prefix for $bits-bit and $other-bit programs"
    echo "(the tonegate-cli.exe of $build and of $otherBuild)"
else
    echo "Registered \"Tonegate Loopback\" in $prefix for $bits-bit programs only"
    echo "(the tonegate-cli.exe of $build; build $otherBuild and run this again for $other-bit ones)"
fi
cd "$build"
status=0
"$here/wine-run.sh" "$prefix" "$build/tonegate-demo.exe" --wav tonegate-demo.wav "$@" || status=$?
[ -f tonegate-demo.wav ] && echo "WAV file: $build/tonegate-demo.wav"
exit "$status"
