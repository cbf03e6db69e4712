#!/usr/bin/env bash
# register-device.sh PREFIX BITS DLL NAME [Value=Data ...]
# register-device.sh PREFIX BITS DLL --devices FILE
#
# Registers a simulated ASIO device in the wine prefix PREFIX (created on first use), as a
# driver installs itself: HKLM\SOFTWARE\ASIO\NAME with CLSID, Description (NAME, unless a
# Description=... is given) and the configuration values (Outputs=8, Clock=manual,
# Faults=init,...), and HKCR\CLSID\{...}\InprocServer32 naming DLL (ThreadingModel Apartment),
# in the registry view of BITS (64 or 32). The CLSID follows from BITS and NAME, so registering a
# name again replaces its earlier registration (and its values); different names make devices
# that coexist, all served by the same DLL. Prints the CLSID of each device.
#
# With --devices, every line "NAME|Value=Data Value=Data ..." of FILE is registered (lines
# starting with # and empty ones are skipped), all in one registry import.
set -euo pipefail

usage() {
    echo "usage: $0 PREFIX BITS DLL NAME [Value=Data ...]" >&2
    echo "       $0 PREFIX BITS DLL --devices FILE" >&2
    exit 2
}
[ $# -ge 4 ] || usage
prefix=$(realpath -m "$1") bits=$2 dll=$3
shift 3
case "$bits" in 64 | 32) ;; *) echo "BITS must be 64 or 32" >&2; exit 2 ;; esac
[ -f "$dll" ] || { echo "no such DLL: $dll" >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)

winpath() { # absolute Windows path through wine's Z: drive
    local p
    p=$(realpath "$1")
    printf 'Z:%s' "${p//\//\\}"
}
quoted() { # a .reg string: backslashes and quotes escaped
    local s=${1//\\/\\\\}
    printf '"%s"' "${s//\"/\\\"}"
}

# The .reg entries of one device: NAME [Value=Data ...]; its CLSID goes to clsids.
clsids=()
entries() {
    local name=$1 hash clsid pair
    shift
    hash=$(printf 'tonegate-simdevice/%s/%s' "$bits" "$name" | md5sum | tr a-f A-F)
    clsid="{${hash:0:8}-${hash:8:4}-${hash:12:4}-${hash:16:4}-${hash:20:12}}"
    clsids+=("$clsid")
    local key="HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO\\$name"
    local class="HKEY_CLASSES_ROOT\\CLSID\\$clsid"
    echo "[-$key]"
    echo "[-$class]"
    echo
    echo "[$key]"
    echo "\"CLSID\"=$(quoted "$clsid")"
    echo "\"Description\"=$(quoted "$name")"
    for pair in "$@"; do
        case "$pair" in *=*) ;; *) echo "not Value=Data: $pair" >&2; exit 2 ;; esac
        echo "$(quoted "${pair%%=*}")=$(quoted "${pair#*=}")"
    done
    echo
    echo "[$class]"
    echo "@=\"Tonegate simulated ASIO device\""
    echo
    echo "[$class\\InprocServer32]"
    echo "@=$(quoted "$(winpath "$dll")")"
    echo "\"ThreadingModel\"=\"Apartment\""
    echo
}

regfile=$(mktemp --suffix=.reg)
trap 'rm -f "$regfile"' EXIT
{
    echo "REGEDIT4"
    echo
} >"$regfile"
if [ "$1" = --devices ]; then
    [ $# -eq 2 ] || usage
    while IFS="|" read -r name values; do
        case "$name" in '#'*|'') continue ;; esac
        # shellcheck disable=SC2086
        entries "$name" $values >>"$regfile"
    done <"$2"
else
    entries "$@" >>"$regfile"
fi

if ! output=$("$here/wine-run.sh" "$prefix" reg import "$(winpath "$regfile")" "/reg:$bits" 2>&1); then
    echo "reg import into $prefix failed:" >&2
    printf '%s\n' "$output" | sed 's/^/  | /' >&2
    exit 1
fi
printf '%s\n' "${clsids[@]}"
