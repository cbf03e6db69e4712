#!/usr/bin/env bash
# msvc-client.sh ARCH PACKAGE EXPORTS PREFIX WORKDIR: builds client.c for ARCH (x64 or x86) as an
# MSVC program (clang's MSVC target, lld-link, no C runtime) against PACKAGE's include/tonegate.h
# and ARCH/tonegate.lib, and passes when the program imports from tonegate.dll exactly the
# exports of the list EXPORTS (undecorated), calls each of them and every check of its run under
# wine in PREFIX succeeds. For x86 it does so twice: with the C calling convention as the
# project's default (/Gd) and with stdcall (/Gz), which the header's explicit __cdecl overrides.
set -uo pipefail
arch=$1 package=$2 exports=$3 prefix=$4 work=$5
here=$(cd "$(dirname "$0")" && pwd)
case "$arch" in
    x64) target=x86_64-pc-windows-msvc machine=i386:x86-64 objdump=x86_64-w64-mingw32-objdump ;;
    x86) target=i686-pc-windows-msvc machine=i386 objdump=i686-w64-mingw32-objdump ;;
    *) echo "ARCH must be x64 or x86" >&2; exit 2 ;;
esac
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 1

# kernel32.lib from our own .def; the 64-bit names carry no stdcall decoration.
if [ "$arch" = x64 ]; then sed 's/@[0-9]*$//' "$here/kernel32.def"; else cat "$here/kernel32.def"; fi >kernel32.def
llvm-dlltool -k -m "$machine" -d kernel32.def -l kernel32.lib || exit 1
conventions=/Gd
[ "$arch" = x86 ] && conventions="/Gd /Gz"
cp "$package/$arch/tonegate.dll" .
want=$(grep -v '^#' "$exports" | sed '/^[[:space:]]*$/d' | LC_ALL=C sort)

failed=0
for convention in $conventions; do
    client=client${convention#/}
    echo "== $arch, default calling convention $convention"
    clang --driver-mode=cl --target="$target" /nologo /c /Od /GS- /Zl /W3 /WX "$convention" \
        "/I$package/include" "/Fo$client.obj" -- "$here/client.c" || { failed=1; continue; }
    lld-link /nologo /subsystem:console /entry:start /nodefaultlib "$client.obj" \
        "$package/$arch/tonegate.lib" kernel32.lib "/out:$client.exe" || { failed=1; continue; }

    imported=$("$objdump" -p "$client.exe" |
        awk '/DLL Name:/ {on = ($3 == "tonegate.dll"); next} on && NF == 3 && $1 ~ /^[0-9a-f]+$/ {print $3}' |
        LC_ALL=C sort)
    if [ "$imported" != "$want" ]; then
        echo "FAIL: $client.exe's imports from tonegate.dll differ from $exports:"
        diff <(echo "$want") <(echo "$imported")
        failed=1
    fi

    output=$("$here/../../../scripts/wine-run.sh" "$prefix" "$client.exe" 2>&1)
    status=$?
    output=${output//$'\r'/}
    printf '%s\n' "$output"
    [ "$status" -eq 0 ] || { echo "FAIL: $client.exe exited with $status"; failed=1; }
    called=$(printf '%s\n' "$output" | sed -n 's/^\(ok\|FAIL\) \([A-Za-z_]*\).*/\2/p' | LC_ALL=C sort -u)
    missing=$(LC_ALL=C comm -23 <(echo "$want") <(echo "$called"))
    if [ -n "$missing" ]; then
        echo "FAIL: $client.exe does not call:" $missing
        failed=1
    fi
done
[ $failed -eq 0 ] &&
    echo "$arch: every export called through tonegate.lib as expected ($conventions)"
exit $failed
