#!/usr/bin/env bash
# check-simdevice-docs.sh REPO: every setting that the simulated device reads (simdevice/
# sim_config.cpp) has its row in docs/simulated-device.md and is one that `tonegate-cli simdevice
# register` accepts (tools/cli/commands/cmd_simdevice.cpp); every test control function that
# simdevice.dll exports is documented.
set -uo pipefail
repo=$1
doc=$repo/docs/simulated-device.md
failed=0
settings=$(grep -o 'has("[A-Za-z0-9]*")' "$repo/simdevice/sim_config.cpp" | sed 's/has("\(.*\)")/\1/')
[ -n "$settings" ] || { echo "FAIL: no settings found in simdevice/sim_config.cpp"; exit 1; }
for s in $settings; do
    grep -Eq "^\| (\`[A-Za-z0-9]+\`, )?\`$s\`" "$doc" || { echo "FAIL: setting $s has no row in $doc"; failed=1; }
    grep -q "{\"$s\"," "$repo/tools/cli/commands/cmd_simdevice.cpp" ||
        { echo "FAIL: tonegate-cli simdevice does not accept the setting $s"; failed=1; }
done
for f in $(awk '$1 ~ /^simdevice_/ {print $1}' "$repo/simdevice/simdevice.def"); do
    grep -q "\`[a-z0-9_]* *$f(" "$doc" || { echo "FAIL: $f is not documented in $doc"; failed=1; }
done
[ $failed -eq 0 ] && echo "every setting and test control function of the simulated device is documented"
exit $failed
