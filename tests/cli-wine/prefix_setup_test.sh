#!/usr/bin/env bash
# prefix_setup_test.sh WORKDIR: the wine prefix setup of the test suites on first use and in
# parallel. Two prefixes are set up at the same time from a base that is not booted yet, while
# wineboot fails on its first call (as it did once on a fresh machine): the base is booted once,
# both copies are ready, and the failed attempt is reported with what wineboot said. The copies
# share the base's system folders but nothing they write; a further setup boots nothing. A prefix
# is set up afresh while its wine server still runs. Last, a base booted by another wine is
# booted again (here that boot fails for good, and the setup says so).
set -uo pipefail
work=$(realpath -m "$1")
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
rm -rf "$work"
mkdir -p "$work/bin"
real=$(command -v wineboot)
cat >"$work/bin/wineboot" <<FAKE
#!/bin/sh
echo boot >>"$work/boots"
if [ -e "$work/fail-always" ] || mkdir "$work/failed-once" 2>/dev/null; then
    echo "simulated first-use failure" >&2
    exit 1
fi
exec "$real" "\$@"
FAKE
chmod +x "$work/bin/wineboot"
# Its own base, and its own lock for wineboot (in its TMPDIR): the test waits for no boot of
# another tree or user.
mkdir -p "$work/tmp"
export PATH=$work/bin:$PATH TONEGATE_WINE_BASE=$work/base TMPDIR=$work/tmp
base=$work/base

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
boots() { wc -l <"$work/boots"; }
inode() { stat -c %i "$1"; }

"$scripts/wine-prefix.sh" --fresh "$work/a" 2>"$work/a.err" & a=$!
"$scripts/wine-prefix.sh" --fresh "$work/b" 2>"$work/b.err" & b=$!
wait $a || fail "setting up prefix a: $(cat "$work/a.err")"
wait $b || fail "setting up prefix b: $(cat "$work/b.err")"
cat "$work/a.err" "$work/b.err"
grep -q "attempt 1 of 3 to set up .*/base failed" "$work/a.err" "$work/b.err" ||
    fail "the failed first attempt was not reported"
grep -q "| simulated first-use failure" "$work/a.err" "$work/b.err" ||
    fail "wineboot's output was not shown"
[ "$(boots)" -eq 2 ] || fail "wineboot ran $(boots) times for one base (one failure, one boot expected)"
for p in a b; do
    [ -f "$work/$p/system.reg" ] || fail "prefix $p has no system.reg"
    [ ! -e "$work/$p/.tonegate-booting" ] || fail "prefix $p is still marked as booting"
    "$scripts/wine-run.sh" "$work/$p" cmd /c exit 3
    [ $? -eq 3 ] || fail "a program in prefix $p did not run"
done

# Wine's own DLLs are the base's; the registry is each copy's own.
kernel=drive_c/windows/system32/kernel32.dll
[ "$(inode "$work/a/$kernel")" = "$(inode "$base/$kernel")" ] || fail "a does not share the base's $kernel"
[ "$(inode "$work/a/system.reg")" != "$(inode "$base/system.reg")" ] || fail "a shares the base's registry"
"$scripts/wine-run.sh" "$work/a" reg add 'HKLM\Software\Tonegate Setup Test' /v Copy /d a /f >/dev/null 2>&1 ||
    fail "reg add in prefix a"
WINEPREFIX=$work/a wineserver -w
grep -q "Tonegate Setup Test" "$work/a/system.reg" || fail "a's registry change is not in its system.reg"
for p in b base; do
    ! grep -q "Tonegate Setup Test" "$work/$p/system.reg" || fail "a's registry change reached $p"
done

# Nothing changed: the next setup copies without booting.
"$scripts/wine-prefix.sh" --fresh "$work/c" || fail "setting up prefix c"
[ "$(boots)" -eq 2 ] || fail "setting up c booted again"
"$scripts/wine-run.sh" "$work/c" cmd /c exit 5
[ $? -eq 5 ] || fail "a program in prefix c did not run"

# The server of a's last program is still up (it lingers a few seconds): --fresh waits for it.
touch "$work/a/drive_c/left-over"
"$scripts/wine-run.sh" "$work/a" cmd /c exit 0
"$scripts/wine-prefix.sh" --fresh "$work/a" || fail "setting up prefix a afresh"
[ ! -e "$work/a/drive_c/left-over" ] || fail "--fresh kept the old prefix"
"$scripts/wine-run.sh" "$work/a" cmd /c exit 4
[ $? -eq 4 ] || fail "a program in the fresh prefix a did not run"

# A base booted by another wine is booted anew; a boot that keeps failing fails the setup.
echo "another wine" >"$base/.tonegate-base"
touch "$work/fail-always"
"$scripts/wine-prefix.sh" --fresh "$work/d" 2>"$work/d.err" && fail "a setup whose boot failed succeeded"
[ "$(boots)" -eq 5 ] || fail "the stale base was not booted anew three times ($(boots) boots in all)"
grep -q "giving up on $base" "$work/d.err" || fail "the failed setup did not say so: $(cat "$work/d.err")"

for p in a b c; do WINEPREFIX=$work/$p wineserver -w; done
[ $failed -eq 0 ] && rm -rf "$work"
exit $failed
