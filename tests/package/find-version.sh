#!/usr/bin/env bash
# find-version.sh PACKAGE WORK: find_package(tonegate) of the package, reached through a path
# with spaces, answers every version request of find-version/CMakeLists.txt as expected and
# gives the files of the project's bitness, for 64- and 32-bit projects of MSVC (tonegate.lib)
# and mingw-w64 (libtonegate.dll.a).
set -uo pipefail
package=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/program files"
prefix="$work/program files/tonegate package"
ln -s "$package" "$prefix"
failed=0
for bits in 8 4; do
    for mingw in 0 1; do
        build="$work/build-$bits-$mingw"
        cmake -S "$here/find-version" -B "$build" -DTG_PREFIX="$prefix" \
            -DCMAKE_SIZEOF_VOID_P=$bits -DMINGW=$mingw >"$build.log" 2>&1 ||
            { echo "FAIL: pointer size $bits, MINGW=$mingw:"; cat "$build.log"
              failed=1; continue; }
        grep -F 'version requests' "$build.log"
    done
done
[ $failed -eq 0 ] && echo "find_package(tonegate) answers each request as expected"
exit $failed
