#!/usr/bin/env bash
# simdevice-cli.sh BITS CLI PREFIX: tonegate-cli simdevice register/unregister in a fresh wine
# prefix: the device it registers is the driver that the library then loads, with the settings
# given, in this bitness's registry view only, under the CLSID that register-device.sh derives;
# registering again replaces; bad settings change nothing; other drivers are never touched.
set -uo pipefail
bits=$1 cli=$2 prefix=$3
here=$(cd "$(dirname "$0")" && pwd)
run() { "$here/../../scripts/wine-run.sh" "$prefix" "$@"; }
other=$((bits == 64 ? 32 : 64))
failed=0

# step STATUS PATTERN... -- ARGS: tonegate-cli ARGS exits with STATUS and prints a line matching
# each extended regular expression PATTERN.
step() {
    local want=$1 patterns=() output status p
    shift
    while [ "$1" != "--" ]; do patterns+=("$1"); shift; done
    shift
    output=$(run "$cli" "$@" 2>&1)
    status=$?
    output=${output//$'\r'/}
    printf '$ tonegate-cli %s\n%s\n' "$*" "$output"
    if [ "$status" -ne "$want" ]; then echo "FAIL: exit status $status, expected $want"; failed=1; fi
    for p in "${patterns[@]}"; do
        grep -Eq -- "$p" <<<"$output" || { echo "FAIL: no line matches: $p"; failed=1; }
    done
}
# has VIEW KEY: the key exists in the registry view VIEW (64 or 32).
has() { run reg query "$2" "/reg:$1" >/dev/null 2>&1; }
expect_key() { # expect_key yes|no VIEW KEY
    local found=no
    has "$2" "$3" && found=yes
    [ "$found" = "$1" ] || { echo "FAIL: key $3 in the $2-bit view: $found, expected $1"; failed=1; }
}

"$here/../../scripts/wine-prefix.sh" --fresh "$prefix" || exit 1

asio='HKLM\Software\ASIO'
hash=$(printf 'tonegate-simdevice/%s/%s' "$bits" "Sim A" | md5sum | tr a-f A-F)
clsid="{${hash:0:8}-${hash:8:4}-${hash:12:4}-${hash:16:4}-${hash:20:12}}"

step 0 "^registered simulated device \"Sim A\" \\($bits-bit, CLSID \\$clsid\\)" "^  Outputs=4$" \
    'tonegate.dll lists it as "Sim A"' -- simdevice register "Sim A" outputs=4 Inputs=6 \
    BufferSizes=32,1024,128,-1 Latencies=100,200
step 0 "channels: 6 inputs, 4 outputs" "preferred 128 frames" "latencies: input 100, output 200" \
    -- info "Sim A"
expect_key yes "$bits" "$asio\\Sim A"
expect_key no "$other" "$asio\\Sim A"
expect_key yes "$bits" "HKCR\\CLSID\\$clsid\\InprocServer32"

# Registering again replaces the whole registration: the settings not given are back at their
# defaults.
step 0 "^  Outputs=1$" -- simdevice register "Sim A" Outputs=1
step 0 "channels: 2 inputs, 1 outputs" "preferred 256 frames" -- info "Sim A"

# The settings reach the device: a fault, a name of 32 bytes (listed in its 32-byte form), a
# Description (the name that the library lists and loads).
step 0 -- simdevice register "Sim Refuses Init" Faults=init,channelInfo:3
step 0 "^  Messages=resetRequest@3,bufferSizeChange:128@4,7:1@5$" -- simdevice register "Sim Events" \
    Messages=resetRequest@3,bufferSizeChange:128@4,7:1@5 Misbehave=reenter,stuck@9 \
    LatenciesAfter=2:1,2 RateAfter=3:44100 OutputTypesAfter=1:16,16 InputTypesAfter=0:19 \
    EarlySwitch=createBuffersFilled
step 1 "failed to initialise" -- info "Sim Refuses Init"
step 0 "^  HighPass=20:2,none,10$" "^  Noise=-110,-inf$" -- simdevice register "Sim Analog" \
    Gain=-0.5,0 HighPass=20:2,none,10 LowPass=20000 Noise=-110,-inf Harmonic2=none,-90 \
    Harmonic3=-100 Crosstalk=-120 DcOffset=0.001,-0.002 ExtraDelay=0,7 NoiseSeed=3
step 0 'tonegate.dll lists it as "Sim Device With A Long Long \.\.\."' \
    -- simdevice register "Sim Device With A Long Long Name" Clock=manual
step 0 'tonegate.dll lists it as "Shown Name"' -- simdevice register "Sim Key" "Description=Shown Name"
step 0 'driver "Shown Name"' -- info "Shown Name"

# Malformed command lines: status 2, nothing written.
step 2 'unknown setting "Ouputs"; settings: Description Outputs' -- simdevice register "Sim B" Ouputs=4
step 2 '"Outputs" is not Setting=Value' -- simdevice register "Sim B" Outputs
step 2 'Clock expects timer or manual, not "fast"' -- simdevice register "Sim B" Clock=fast
step 2 'BufferSizes expects min,max,preferred,granularity' -- simdevice register "Sim B" BufferSizes=64,128
step 2 'Faults expects operations' -- simdevice register "Sim B" Faults=init,explode
step 2 'Inputs expects a channel count, not "-1"' -- simdevice register "Sim B" Inputs=-1
step 2 'EarlySwitch expects' -- simdevice register "Sim B" EarlySwitch=start,later
step 2 'Messages expects selector@N or selector:value@N items' \
    -- simdevice register "Sim B" Messages=resetRequest@3,latenciesChanged
step 2 'Messages expects' -- simdevice register "Sim B" Messages=resetRequst@3
step 2 'Misbehave expects' -- simdevice register "Sim B" Misbehave=stuck@5,explode
step 2 'RateAfter expects N:rate' -- simdevice register "Sim B" RateAfter=100:-44100
step 2 'LatenciesAfter expects N:input,output' -- simdevice register "Sim B" LatenciesAfter=100
step 2 'HighPass expects Hz or Hz:order per pair' -- simdevice register "Sim B" HighPass=20:3
step 2 'Noise expects dBFS per pair, or none' -- simdevice register "Sim B" Noise=-100,loud
step 2 'Gain expects dB per channel pair' -- simdevice register "Sim B" Gain=inf
step 2 'ExtraDelay expects frames per pair' -- simdevice register "Sim B" ExtraDelay=0,-1
step 2 'needs a driver NAME' -- simdevice register
step 2 'takes register or unregister, not "add"' -- simdevice add "Sim B"
step 1 'no simulated device DLL at .*nowhere' -- simdevice register "Sim B" --dll 'Z:\nowhere\simdevice.dll'
expect_key no "$bits" "$asio\\Sim B"

# Another driver of the same name is left as it is, by register and by unregister.
run reg add "$asio\\Real Driver" /v CLSID /d "{00000000-0000-0000-0000-00000000CAFE}" /f "/reg:$bits" >/dev/null 2>&1
run reg add "HKCR\\CLSID\\{00000000-0000-0000-0000-00000000CAFE}\\InprocServer32" \
    /ve /d 'C:\drivers\real.dll' /f "/reg:$bits" >/dev/null 2>&1
step 1 'is registered to another ASIO driver \(C:.drivers.real.dll\); left as it is' \
    -- simdevice register "Real Driver" Outputs=8
step 1 'is not a simulated device but another ASIO driver' -- simdevice unregister "real driver"
expect_key yes "$bits" "HKCR\\CLSID\\{00000000-0000-0000-0000-00000000CAFE}\\InprocServer32"
if ! grep -q CAFE <<<"$(run reg query "$asio\\Real Driver" "/reg:$bits" 2>/dev/null)"; then
    echo "FAIL: the registration of Real Driver changed"; failed=1
fi

# A device registered by the script is the same registration: the tool removes it.
"$here/../../scripts/register-device.sh" "$prefix" "$bits" "$(dirname "$cli")/simdevice.dll" \
    "Scripted" Outputs=3 >/dev/null
step 0 '^unregistered simulated device "Scripted"' -- simdevice unregister Scripted

step 0 "^unregistered simulated device \"Sim A\" \\($bits-bit\\)" -- simdevice unregister "Sim A"
expect_key no "$bits" "$asio\\Sim A"
expect_key no "$bits" "HKCR\\CLSID\\$clsid"
step 1 "no ASIO driver named \"Sim A\" is registered \\($bits-bit\\)" -- simdevice unregister "Sim A"
step 1 "no ASIO driver named \"Sim A\"" -- info "Sim A"
step 0 "^usage: tonegate-cli simdevice register NAME" -- simdevice --help

[ $failed -eq 0 ] && echo "simdevice register/unregister: as expected"
exit $failed
