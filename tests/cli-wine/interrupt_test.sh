#!/usr/bin/env bash
# interrupt_test.sh PREFIX TOOL WORKDIR: Ctrl+C as a bench script gives it, a SIGINT to the
# process that scripts/wine-run.sh became, during a recording and during a playrec, each with
# --json: exit status 130, one JSON document that says so, and a WAV file that sox reads
# without a warning, holding what was recorded until then; no temporary file left. And during
# measure's work on the figures, after its stream: 130 as well (it was 0), and no report.
set -uo pipefail
prefix=$1 tool=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work" && cd "$work" || exit 1
rm -f take-*.wav tone.wav
# Three seconds of a 1 kHz tone to play.
python3 -c '
import math, struct, wave
w = wave.open("tone.wav", "wb"); w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
w.writeframes(b"".join(struct.pack("<h", int(16000 * math.sin(2 * math.pi * 1000 * i / 48000))) for i in range(144000)))
w.close()'
failed=0
fail() { echo "FAIL ($1): $2" >&2; failed=1; }

# signal NAME LINE ARGS...: runs the tool with --json, waits for a line of its error stream
# that matches LINE, sends SIGINT; 1 (after reporting) unless it exits with 130.
signal() {
    local name=$1 line=$2 pid status waited=0
    shift 2
    # What an earlier run left would match at once, before this run's tool has even started.
    rm -f "$name.json" "$name.err"
    "$here/../../scripts/wine-run.sh" "$prefix" "$tool" "$@" --json >"$name.json" 2>"$name.err" </dev/null &
    pid=$!
    until tr "\r" "\n" <"$name.err" 2>/dev/null | grep -q "$line"; do
        sleep 0.05
        waited=$((waited + 1))
        if [ $waited -gt 1200 ] || ! kill -0 $pid 2>/dev/null; then
            fail "$name" "no line $line"; cat "$name.err" >&2; kill $pid 2>/dev/null; wait $pid; return 1
        fi
    done
    kill -INT $pid
    wait $pid
    status=$?
    tr -d '\r' <"$name.err"
    [ $status -eq 130 ] || { fail "$name" "exit status $status, expected 130"; return 1; }
}

# interrupt NAME ARGS...: a take interrupted at its first progress line from 1 s on (on a busy
# machine that line can read 1.01 s or later).
interrupt() {
    local name=$1
    shift
    signal "$name" "^ *[1-9][0-9]*\.[0-9][0-9] / " "$@" || return
    python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
assert r["exit_status"] == 130 and r["result"] == "interrupted", r
assert r["stream"]["end"] == "interrupted", r["stream"]
assert r["recording"]["frames"] > 0, r["recording"]' "$name.json" || fail "$name" "not the report of an interrupted take"
    local wav=$name.wav
    if ! sox_out=$(sox "$wav" -n stat 2>&1) || grep -qi "warn\|fail" <<<"$sox_out"; then
        fail "$name" "sox: $sox_out"
    fi
    local frames
    frames=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["recording"]["frames"])' "$name.json")
    [ "$(soxi -s "$wav" 2>/dev/null)" = "$frames" ] || fail "$name" "$wav holds $(soxi -s "$wav") frames, the report says $frames"
    ls "$name".partial* >/dev/null 2>&1 && fail "$name" "a temporary file was left"
}

interrupt take-record record "CLI Loopback" take-record.wav --seconds 60
interrupt take-playrec playrec "CLI Loopback" tone.wav take-playrec.wav
# 16 pairs: seconds of figures to work out once the stream is over.
rm -f measure.html
if signal measure "^working out the figures of 16 pairs" measure "CLI Loopback 16" \
    --pairs 0:0,1:1,2:2,3:3,4:4,5:5,6:6,7:7,8:8,9:9,10:10,11:11,12:12,13:13,14:14,15:15 --report measure.html; then
    python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))
assert r["exit_status"] == 130 and r["result"] == "interrupted" and "measurement" not in r, r' measure.json ||
        fail measure "not the report of an interrupted measurement"
    [ -e measure.html ] && fail measure "an interrupted measurement wrote its report"
fi
exit $failed
