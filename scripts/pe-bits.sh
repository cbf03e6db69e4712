#!/usr/bin/env bash
# pe-bits.sh FILE: prints 64 or 32, from the machine field of a Windows DLL's or program's PE
# header (x86-64 or not).
set -euo pipefail
file=${1:?usage: $0 FILE}
pe=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')  # offset of the PE header
if od -An -tx1 -j"$pe" -N6 "$file" | grep -q '50 45 00 00 64 86'; then echo 64; else echo 32; fi
