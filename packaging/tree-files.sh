#!/usr/bin/env bash
# tree-files.sh DIR...: the files under the tree's DIRs (relative to the tree's root) that go into
# the release package: those git tracks when the tree is a checkout, else every file but
# Python's caches.
set -euo pipefail
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -- "$@"
else
    find "$@" -type f ! -path '*/__pycache__/*'
fi | LC_ALL=C sort
