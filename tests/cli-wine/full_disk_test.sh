#!/usr/bin/env bash
# full_disk_test.sh PREFIX TOOL WORKDIR: a recording that fills the disk, as a file size limit
# (ulimit -f, with SIGXFSZ ignored, so that a write past it fails as on a full disk) makes it:
# exit status 1 with --json, the earlier take at the target left as it was, and the frames that
# reached the disk kept in the temporary file, which the tool names, with a header that sox
# reads without a warning and that says exactly what the report says.
set -uo pipefail
prefix=$1 tool=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work" && cd "$work" || exit 1
rm -f take*.wav
echo "an earlier take" >take.wav
# 8 MiB: more than the prefix's registry, which wine may write meanwhile; 30 s of two Int32
# inputs take 11.5 MB.
(trap '' XFSZ; ulimit -f 8192; "$here/../../scripts/wine-run.sh" "$prefix" "$tool" record "CLI Loopback" take.wav \
    --seconds 30 --json >take.json 2>take.err </dev/null)
status=$?
tr -d '\r' <take.err
failed=0
fail() { echo "FAIL: $1" >&2; failed=1; }
[ $status -eq 1 ] || fail "exit status $status, expected 1"
[ "$(cat take.wav)" = "an earlier take" ] || fail "take.wav was changed"
grep -q "recorded before the failure are in take.partial.wav; take.wav was left as it was" take.err ||
    fail "the kept file is not named"
grep -q "cannot complete" take.err && fail "the kept file was not completed"
python3 -c '
import json, sys
r = json.load(open("take.json"))
assert r["exit_status"] == 1 and r["result"] == "failed", r
assert r["recording"]["write_failed"] is True, r["recording"]
print(r["recording"]["frames"])' >take.frames || fail "not the report of a recording that could not be written"
if ! sox_out=$(sox take.partial.wav -n stat 2>&1) || grep -qi "warn\|fail" <<<"$sox_out"; then
    fail "sox: $sox_out"
fi
[ "$(soxi -s take.partial.wav 2>/dev/null)" = "$(cat take.frames)" ] ||
    fail "take.partial.wav holds $(soxi -s take.partial.wav) frames, the report says $(cat take.frames)"
exit $failed
