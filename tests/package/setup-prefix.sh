#!/usr/bin/env bash
# setup-prefix.sh PACKAGE PREFIX: a fresh wine prefix in which the package's own tonegate-cli of
# each bitness registers the package's simulated device, in that bitness's registry view:
# "Package Loopback" (its own clock, 512 frames of loopback) for the examples and "Package
# Stepped" (manual clock, driver messages in periods 1 and 2) for the MSVC client.
set -euo pipefail
package=$1 prefix=$2
scripts=$(dirname "$0")/../../scripts
run() { "$scripts/wine-run.sh" "$prefix" "$@"; }
"$scripts/wine-prefix.sh" --fresh "$prefix"
for arch in x64 x86; do
    run "$package/$arch/tonegate-cli.exe" simdevice register "Package Loopback" Clock=timer Loopback=512
    run "$package/$arch/tonegate-cli.exe" simdevice register "Package Stepped" Clock=manual \
        Outputs=3 Inputs=2 BufferSizes=32,1024,128,-1 Latencies=111,222 \
        Messages=latenciesChanged@1,resetRequest@2 LatenciesAfter=1:333,444 RateAfter=2:96000
done
echo "package wine prefix ready: $prefix"
