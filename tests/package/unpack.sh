#!/usr/bin/env bash
# unpack.sh ZIP DEST PACKAGE: unpacks the release zip afresh into DEST; PACKAGE is the folder it
# must hold.
set -euo pipefail
zip=$1 dest=$2 package=$3
rm -rf "$dest"
mkdir -p "$dest"
(cd "$dest" && cmake -E tar xf "$zip")
[ -d "$package" ] || { echo "$zip does not hold $(basename "$package")/" >&2; exit 1; }
echo "unpacked into $package"
