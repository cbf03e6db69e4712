#!/usr/bin/env bash
# check-dll.sh TOOLPREFIX DLL EXPECTED_EXPORTS VERSION
# The DLL's export table equals the expected list (names undecorated), it imports nothing but
# system DLLs, and it carries the version resource of the release VERSION (check-version.sh).
set -euo pipefail
prefix=$1 dll=$2 expected=$3 version=$4
fail=0

actual=$("$prefix-objdump" -p "$dll" |
    awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^[ \t]*\[/ {print $NF; next} on {on=0}' |
    sort)
want=$(grep -v '^#' "$expected" | sed '/^[[:space:]]*$/d' | sort)
if [ "$actual" != "$want" ]; then
    echo "export table of $dll differs from $expected:"
    diff <(echo "$want") <(echo "$actual") || true
    fail=1
fi

allowed='^(kernel32|advapi32|ole32|oleaut32|setupapi|msvcrt|user32)\.dll$'
while read -r imported; do
    if ! echo "$imported" | tr 'A-Z' 'a-z' | grep -Eq "$allowed"; then
        echo "$dll imports $imported, which is not a system DLL"
        fail=1
    fi
done < <("$prefix-objdump" -p "$dll" | awk '/DLL Name:/ {print $3}')

"$(dirname "$0")/check-version.sh" "$prefix" "$version" "$dll" || fail=1

[ $fail -eq 0 ] && echo "$dll: exports, imports and version as expected"
exit $fail
