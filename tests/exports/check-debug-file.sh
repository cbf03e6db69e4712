#!/usr/bin/env bash
# check-debug-file.sh TOOLPREFIX BINARY SOURCE: BINARY carries no debug information of its own
# but names BINARY.debug beside it in its .gnu_debuglink section, with that file's CRC-32, and
# BINARY.debug holds the DWARF of BINARY's code: a compile unit of the source file SOURCE among
# them, and line tables.
set -uo pipefail
prefix=$1 binary=$2 source=$3
debug=$binary.debug
fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sections=$("$prefix-objdump" -h "$binary" | awk '$1 ~ /^[0-9]+$/ {print $2}')
if grep -q '^\.debug_' <<<"$sections"; then
    echo "$binary still carries debug sections: $(grep '^\.debug_' <<<"$sections" | tr '\n' ' ')"
    fail=1
fi
if ! "$prefix-objcopy" --dump-section .gnu_debuglink="$work/link" "$binary" "$work/copy" 2>/dev/null; then
    echo "$binary has no .gnu_debuglink section"
    exit 1
fi
python3 - "$work/link" "$debug" <<'PY' || fail=1
import struct, sys, zlib, os
link = open(sys.argv[1], "rb").read()
name = link.split(b"\0", 1)[0].decode()
crc = struct.unpack_from("<I", link, len(link) - 4)[0]
if name != os.path.basename(sys.argv[2]):
    sys.exit("the debug link names %s, not %s" % (name, os.path.basename(sys.argv[2])))
if not os.path.exists(sys.argv[2]):
    sys.exit("no %s beside the binary" % sys.argv[2])
actual = zlib.crc32(open(sys.argv[2], "rb").read())
if crc != actual:
    sys.exit("the debug link's CRC %08x is not %s's (%08x)" % (crc, sys.argv[2], actual))
PY
units=$("$prefix-objdump" --dwarf=info "$debug" 2>/dev/null | grep -A8 DW_TAG_compile_unit | grep DW_AT_name)
grep -q "/$source\$" <<<"$units" || { echo "$debug has no compile unit of $source"; fail=1; }
grep -q ' \.debug_line ' <<<"$("$prefix-objdump" -h "$debug")" || { echo "$debug has no line tables"; fail=1; }
[ $fail -eq 0 ] && echo "$binary: debug information in $(basename "$debug")"
exit $fail
