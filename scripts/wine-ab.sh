#!/usr/bin/env bash
# wine-ab.sh [-n ROUNDS] [-p PERIODS] [-d DEVICE] [idle|long] BUILD_A BUILD_B: compares the buffer
# switch of two builds' tonegate.dll under wine, in alternating runs of tonegate-switch-timing
# (A, B, A, B, ...; ROUNDS of each, 6 unless told; PERIODS per run, 3000 unless told; on the
# device DEVICE of bench/wine/devices.txt, "Bench Device" unless told; with `idle`, the run
# without the application's load, with `long`, the load of copies of 8 periods).
#
# On a shared or virtual machine the switch's ratio to its floors drifts by several percent
# from minute to minute, so one run of each build, minutes apart, cannot tell a change of a few
# percent. Alternating runs see the same drift: prints every run, then per build the mean and
# range of the runs' median ratios to the fresh and the contended floor, and B's means less A's.
set -euo pipefail

rounds=6 periods=3000 device="Bench Device" mode=""
while getopts n:p:d: opt; do
    case "$opt" in
        n) rounds=$OPTARG ;;
        p) periods=$OPTARG ;;
        d) device=$OPTARG ;;
        *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
case "${1:-}" in idle | long) mode=$1; shift ;; esac
[ $# -eq 2 ] || { echo "usage: $0 [-n ROUNDS] [-p PERIODS] [-d DEVICE] [idle|long] BUILD_A BUILD_B" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
builds=("$(realpath "$1")" "$(realpath "$2")")

for build in "${builds[@]}"; do
    for f in tonegate.dll simdevice.dll tonegate-switch-timing.exe; do
        [ -f "$build/$f" ] || { echo "$build/$f is missing: build it first" >&2; exit 1; }
    done
    "$here/register-device.sh" "$build/bench-prefix" "$("$here/pe-bits.sh" "$build/simdevice.dll")" \
        "$build/simdevice.dll" --devices "$here/../bench/wine/devices.txt" >/dev/null
done

# One run: "<fresh ratio> <contended ratio> <switch median in us>".
run() {
    (cd "$1" && "$here/wine-run.sh" "$1/bench-prefix" "$1/tonegate-switch-timing.exe" \
        "$device" "$periods" $mode) |
        awk '/ratio switch \/ floor:/ { f = $(NF - 4) }
             /ratio switch \/ contended floor:/ { c = $(NF - 4) }
             / switch +median/ { for (i = 1; i < NF; ++i) if ($i == "median") s = $(i + 1) }
             END { if (f == "" || c == "") exit 1; print f, c, s }'
}

results=$(mktemp)
trap 'rm -f "$results"' EXIT
for round in $(seq "$rounds"); do
    for side in 0 1; do
        line=$(run "${builds[$side]}") || { echo "a run of ${builds[$side]} failed" >&2; exit 1; }
        echo "$side $line" >>"$results"
        read -r f c s <<<"$line"
        printf 'round %d %s: switch / floor %s, / contended floor %s (switch %s us)\n' \
            "$round" "$([ $side = 0 ] && echo A || echo B)" "$f" "$c" "$s"
    done
done
awk -v a="${builds[0]}" -v b="${builds[1]}" '
    { n[$1]++; f[$1] += $2; c[$1] += $3
      if (!($1 in fmin) || $2 < fmin[$1]) fmin[$1] = $2; if ($2 > fmax[$1]) fmax[$1] = $2
      if (!($1 in cmin) || $3 < cmin[$1]) cmin[$1] = $3; if ($3 > cmax[$1]) cmax[$1] = $3 }
    END {
        name[0] = "A " a; name[1] = "B " b
        for (s = 0; s < 2; ++s)
            printf "%s: switch / floor mean %.3f (%.2f-%.2f), / contended floor mean %.3f (%.2f-%.2f), %d runs\n",
                name[s], f[s] / n[s], fmin[s], fmax[s], c[s] / n[s], cmin[s], cmax[s], n[s]
        printf "B - A: switch / floor %+.3f, / contended floor %+.3f\n",
            f[1] / n[1] - f[0] / n[0], c[1] / n[1] - c[0] / n[0]
    }' "$results"
