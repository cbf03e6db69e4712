#!/usr/bin/env bash
# install_deps_test.sh WORKDIR: scripts/install-deps.sh against a package manager whose lock
# another process holds (fake dpkg-query, dpkg, sudo and apt-get first in PATH): it waits and
# tries again until the lock is free, then installs what is missing; an error that is not the
# lock fails at once, and a lock that stays taken fails after the time allowed.
set -uo pipefail
work=$(realpath -m "$1")
script=$(cd "$(dirname "$0")/../../scripts" && pwd)/install-deps.sh
rm -rf "$work"
mkdir -p "$work/bin"
cd "$work" || exit 1
fake() { printf '#!/bin/sh\n%s\n' "$2" >"bin/$1"; chmod +x "bin/$1"; }
fake dpkg-query 'case "$3" in python3-venv) echo "deinstall ok config-files" ;; *) echo "install ok installed" ;; esac'
fake dpkg 'echo i386'
fake sudo 'exec "$@"'
# apt-get: refuses for the lock as long as the file "locked" holds a number above 0 (counting
# down), fails for another reason if "broken" exists; logs every run.
fake apt-get "echo \"\$*\" >>$work/runs
[ -e $work/broken ] && { echo 'E: Unable to locate package python3-venv' >&2; exit 100; }
n=\$(cat $work/locked)
if [ \"\$n\" -gt 0 ]; then
    echo \$((n - 1)) >$work/locked
    echo 'E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)' >&2
    exit 100
fi"
export PATH=$work/bin:$PATH TONEGATE_APT_RETRY=0
failed=0
fail() { echo "FAIL: $*"; failed=1; }

echo 3 >locked
output=$("$script" 2>&1) || fail "install-deps.sh failed while waiting for the lock: $output"
printf '%s\n' "$output"
[ "$(grep -c "holds the package manager's lock" <<<"$output")" -eq 3 ] || fail "it did not say it waits, three times"
[ "$(grep -c ' update -q$' runs)" -eq 4 ] || fail "update was not run until the lock was free"
grep -qE -- "-o DPkg::Lock::Timeout=[0-9]+ install -y -q python3-venv$" runs ||
    fail "the missing package was not installed, waiting for dpkg's lock: $(cat runs)"

: >runs
touch broken
"$script" >/dev/null 2>&1 && fail "an apt-get error other than the lock did not fail"
[ "$(wc -l <runs)" -eq 1 ] || fail "an apt-get error other than the lock was tried again"
rm broken

echo 1000 >locked
TONEGATE_APT_WAIT=0 "$script" >/dev/null 2>&1 && fail "a lock that stays taken did not fail"
[ "$(wc -l <runs)" -eq 2 ] || fail "with no time to wait, it tried again"

[ $failed -eq 0 ] && echo "install-deps.sh waits for the package manager's lock"
exit $failed
