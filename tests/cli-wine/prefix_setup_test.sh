#!/usr/bin/env bash
# prefix_setup_test.sh WORKDIR: the wine prefix setup of the test suites on first use and in
# parallel. Two prefixes are set up at the same time while wineboot fails on its first call
# (as it did once on a fresh machine): both end up ready, and the failed attempt is reported
# with what wineboot said. Then one of them is set up afresh while its wine server still runs.
set -uo pipefail
work=$(realpath -m "$1")
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
rm -rf "$work"
mkdir -p "$work/bin"
real=$(command -v wineboot)
cat >"$work/bin/wineboot" <<FAKE
#!/bin/sh
if mkdir "$work/failed-once" 2>/dev/null; then
    echo "simulated first-use failure" >&2
    exit 1
fi
exec "$real" "\$@"
FAKE
chmod +x "$work/bin/wineboot"
export PATH=$work/bin:$PATH

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

"$scripts/wine-prefix.sh" "$work/a" 2>"$work/a.err" & a=$!
"$scripts/wine-prefix.sh" "$work/b" 2>"$work/b.err" & b=$!
wait $a || fail "setting up prefix a: $(cat "$work/a.err")"
wait $b || fail "setting up prefix b: $(cat "$work/b.err")"
cat "$work/a.err" "$work/b.err"
grep -q "attempt 1 of 3 to set up .* failed" "$work/a.err" "$work/b.err" ||
    fail "the failed first attempt was not reported"
grep -q "| simulated first-use failure" "$work/a.err" "$work/b.err" ||
    fail "wineboot's output was not shown"
for p in a b; do
    [ -f "$work/$p/system.reg" ] || fail "prefix $p has no system.reg"
    [ ! -e "$work/$p/.tonegate-booting" ] || fail "prefix $p is still marked as booting"
    "$scripts/wine-run.sh" "$work/$p" cmd /c exit 3
    [ $? -eq 3 ] || fail "a program in prefix $p did not run"
done

# The server of a's last program is still up (it lingers a few seconds): --fresh waits for it.
touch "$work/a/drive_c/left-over"
"$scripts/wine-prefix.sh" --fresh "$work/a" || fail "setting up prefix a afresh"
[ ! -e "$work/a/drive_c/left-over" ] || fail "--fresh kept the old prefix"
"$scripts/wine-run.sh" "$work/a" cmd /c exit 4
[ $? -eq 4 ] || fail "a program in the fresh prefix a did not run"

for p in a b; do WINEPREFIX=$work/$p wineserver -w; done
[ $failed -eq 0 ] && rm -rf "$work"
exit $failed
