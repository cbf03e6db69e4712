#!/usr/bin/env bash
# reg-template.sh PACKAGE PREFIX: the package's docs/simulated-device.reg, with the DLL path of
# each bitness filled in, imported with `reg import /reg:64` and `/reg:32` as the docs say,
# registers a working driver in each view; the package's tonegate-cli then removes it as a
# simulated device.
set -uo pipefail
package=$1 prefix=$2
run() { "$(dirname "$0")/../../scripts/wine-run.sh" "$prefix" "$@"; }
failed=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for pair in x64:64 x86:32; do
    arch=${pair%:*} bits=${pair#*:}
    dll=$(realpath "$package/$arch/simdevice.dll")
    dll="Z:${dll//\//\\\\}"  # through wine's Z: drive, backslashes doubled as in a .reg file
    template=$(<"$package/docs/simulated-device.reg")
    path='C:\\tonegate\\x64\\simdevice.dll'
    [[ $template == *"$path"* ]] || { echo "FAIL: the template names no DLL at $path"; exit 1; }
    printf '%s\n' "${template//"$path"/"$dll"}" >"$work/$arch.reg"
    run reg import "Z:${work//\//\\}\\$arch.reg" "/reg:$bits" >/dev/null 2>&1 ||
        { echo "FAIL: reg import of the template into the $bits-bit view"; failed=1; continue; }
    cli=$package/$arch/tonegate-cli.exe
    output=$(run "$cli" loopback "Tonegate Loopback" --out 0 --in 0 2>&1)
    output=${output//$'\r'/}
    printf '%s\n' "$output"
    grep -Eq "measured round trip: (512|768) frames" <<<"$output" ||
        { echo "FAIL: $arch: the template's device does not loop back 512 frames"; failed=1; }
    run "$cli" simdevice unregister "Tonegate Loopback" || failed=1
done
[ $failed -eq 0 ] && echo "the .reg template registers the device in both views"
exit $failed
