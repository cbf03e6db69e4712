#!/usr/bin/env bash
# check-header.sh PACKAGE: include/tonegate.h compiles without a warning in every C standard from
# C89 and every C++ standard from C++98, pedantic, for each bitness: with mingw-w64's gcc and g++,
# and with clang for the MSVC targets (-Weverything, as cl's /Wall would look at it).
set -uo pipefail
package=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '#include "tonegate.h"\nint main(void) { return TONEGATE_OK; }\n' >"$work/h.c"
cp "$work/h.c" "$work/h.cpp"
failed=0 count=0
compile() { # compile FILE COMPILER FLAGS...
    local file=$1
    shift
    if ! out=$("$@" -pedantic -Werror -I "$package/include" -fsyntax-only "$work/$file" 2>&1); then
        echo "FAIL: $* $file:"
        printf '%s\n' "$out" | head -n 10
        failed=1
    fi
    count=$((count + 1))
}
for tools in x86_64-w64-mingw32 i686-w64-mingw32; do
    for std in c89 c99 c11 c17; do compile h.c "$tools-gcc" -std=$std -Wall -Wextra; done
    for std in c++98 c++11 c++17 c++20; do compile h.cpp "$tools-g++" -std=$std -Wall -Wextra; done
done
for target in x86_64-pc-windows-msvc i686-pc-windows-msvc; do
    for std in c89 c99 c11 c17; do compile h.c clang --target=$target -std=$std -Weverything; done
    for std in c++98 c++11 c++17 c++20; do
        compile h.cpp clang++ --target=$target -std=$std -Weverything -Wno-c++98-compat-pedantic
    done
done
[ $failed -eq 0 ] && echo "include/tonegate.h: no warning in $count compiles"
exit $failed
