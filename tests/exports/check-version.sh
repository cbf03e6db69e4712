#!/usr/bin/env bash
# check-version.sh TOOLPREFIX VERSION FILE...: each Windows binary FILE carries a version
# resource of the release VERSION (x.y.z.0): FILEVERSION, PRODUCTVERSION and their strings,
# its own file name as OriginalFilename and the file type of its kind (DLL or application).
set -uo pipefail
prefix=$1 version=$2
shift 2
fail=0
commas=${version//./, }
for file in "$@"; do
    resources=$("$prefix-windres" -i "$file" -O rc 2>&1) ||
        { echo "$file: windres cannot read its resources: $resources"; fail=1; continue; }
    case "$file" in
        *.exe) filetype=0x1 ;;
        *) filetype=0x2 ;;
    esac
    [ "$(grep -c VERSIONINFO <<<"$resources")" -eq 1 ] ||
        { echo "$file: not exactly one version resource"; fail=1; continue; }
    for line in "FILEVERSION $commas" "PRODUCTVERSION $commas" "FILETYPE $filetype" \
                "\"FileVersion\", \"$version\"" "\"ProductVersion\", \"$version\"" \
                "\"ProductName\", \"tonegate\"" "\"OriginalFilename\", \"$(basename "$file")\""; do
        grep -qF "$line" <<<"$resources" || { echo "$file: version resource lacks: $line"; fail=1; }
    done
done
[ $fail -eq 0 ] && echo "version $version in: $*"
exit $fail
