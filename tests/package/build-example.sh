#!/usr/bin/env bash
# build-example.sh cmake|pkg-config|commands ARCH PACKAGE REPO PREFIX WORK: builds the package's C
# example (PACKAGE/examples/c) for ARCH (x64 or x86) with mingw-w64 as a user of the package does,
# through find_package(tonegate), through pkg-config, or by the gcc command lines that README.txt
# and the example's own comment give (run as they stand in a copy of the package folder, x86 and
# i686-w64-mingw32 put in for 32-bit), and runs it under wine in PREFIX against "Package
# Loopback": it must list the device, play its tone and find it again 512 frames later (or one
# period more, when the device's own clock switched between the two starts).
set -uo pipefail
way=$1 arch=$2 package=$3 repo=$4 prefix=$5 work=$6
case "$arch" in
    x64) triple=x86_64-w64-mingw32 toolchain=$repo/cmake/mingw-w64.cmake ;;
    x86) triple=i686-w64-mingw32 toolchain=$repo/cmake/mingw-w32.cmake ;;
    *) echo "ARCH must be x64 or x86" >&2; exit 2 ;;
esac
rm -rf "$work"
mkdir -p "$work"
example=$package/examples/c

case "$way" in
    cmake)
        cmake -S "$example" -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_PREFIX_PATH="$package" -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" 2>&1 ||
            { cat "$work/configure.log"; exit 1; }
        cmake --build "$work" || exit 1
        ;;
    pkg-config)
        flags=$(PKG_CONFIG_PATH="$package/$arch/pkgconfig" PKG_CONFIG_LIBDIR=/nonexistent \
            pkg-config --cflags --libs tonegate) || exit 1
        echo "pkg-config --cflags --libs tonegate: $flags"
        # shellcheck disable=SC2086
        "$triple-gcc-posix" -Wall -Werror "$example/play_and_capture.c" $flags \
            -o "$work/play_and_capture.exe" || exit 1
        cp "$package/$arch/tonegate.dll" "$work/"  # beside the program, as a user ships it
        ;;
    commands)
        copy=$work/package
        cp -r "$package" "$copy"
        cp "$example/play_and_capture.c" "$copy/app.c"
        readme=$(tr -d '\r' <"$package/README.txt" | sed -n 's/^mingw-w64: *//p')
        comment=$(sed -n 's/^ \*   \(x86_64-w64-mingw32-gcc .*\)$/\1/p' "$example/play_and_capture.c")
        for line in "$readme" "$comment"; do
            [ -n "$line" ] || { echo "FAIL: README.txt or play_and_capture.c gives no gcc command"; exit 1; }
            [ "$arch" = x86 ] && line=$(sed 's/x86_64-w64-mingw32/i686-w64-mingw32/; s/ x64\b/ x86/g' <<<"$line")
            echo "in the package folder: $line"
            (cd "$copy" && eval "$line") || { echo "FAIL: $line"; exit 1; }
        done
        [ -f "$copy/a.exe" ] || { echo "FAIL: README.txt's command line wrote no a.exe"; exit 1; }
        mv "$copy/play_and_capture.exe" "$work/"
        cp "$package/$arch/tonegate.dll" "$work/"  # beside the program, as the comment says
        ;;
    *) echo "the way in is cmake, pkg-config or commands" >&2; exit 2 ;;
esac

failed=0
exe=$work/play_and_capture.exe
imports=$("$triple-objdump" -p "$exe" | awk '/DLL Name:/ {print $3}')
grep -qx tonegate.dll <<<"$imports" || { echo "FAIL: $exe does not import tonegate.dll"; failed=1; }
[ -f "$work/tonegate.dll" ] || { echo "FAIL: no tonegate.dll beside $exe"; failed=1; }
if ! cmp -s "$work/tonegate.dll" "$package/$arch/tonegate.dll"; then
    echo "FAIL: the tonegate.dll beside $exe is not the package's $arch one"
    failed=1
fi

output=$("$repo/scripts/wine-run.sh" "$prefix" "$exe" "Package Loopback" 2>&1)
status=$?
output=${output//$'\r'/}
printf '%s\n' "$output"
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; failed=1; }
for p in '^driver [0-9]+: Package Loopback$' 'played 12000 frames at 48000 Hz' \
         'first sound at frame (51[2-9]|7[67][0-9]) '; do
    grep -Eq -- "$p" <<<"$output" || { echo "FAIL: no line matches: $p"; failed=1; }
done
[ $failed -eq 0 ] && echo "$way, $arch: the example builds and runs against the package"
exit $failed
