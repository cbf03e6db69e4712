#include "host/lifecycle.h"

#include "host/asio_host.h"
#include "host/host_state.h"
#include "platform/profile.h"
#include "stream/copy_reclaimer.h"
#include "stream/ports.h"
#include "stream/switch_gate.h"

namespace tg {

ASIOError initialize() {
    ASIODriverInfo info{};  // asioVersion 0, sysRef null; what the driver writes is not used
    HostState& s = hostState;
    if (ASIOError rc = ASIOInit(&info)) return rc;
    if (ASIOError rc = ASIOGetChannels(&s.inputChannelCount, &s.outputChannelCount)) return rc;
    int32_t granularity = 0;
    if (ASIOError rc = ASIOGetBufferSize(&s.bufferSizeMin, &s.bufferSizeMax,
                                         &s.bufferSizePreferred, &granularity))
        return rc;
    if (ASIOError rc = ASIOGetSampleRate(&s.sampleRate)) return rc;
    s.outputReadySupported = ASIOOutputReady() == ASE_OK;
    return ASE_OK;
}

ASIOError setSampleRate(double rate) {
    if (ASIOError rc = ASIOSetSampleRate(rate)) return rc;
    if (ASIOGetSampleRate(&hostState.sampleRate) != ASE_OK) return ASE_NotPresent;
    // Exact equality; a NaN on either side compares unequal.
    return hostState.sampleRate == rate ? ASE_OK : ASE_NotPresent;
}

ASIOError refreshLatencies() {
    int32_t input = 0, output = 0;
    const ASIOError rc = ASIOGetLatencies(&input, &output);
    if (rc == ASE_OK) {
        hostState.inputLatency = input;
        hostState.outputLatency = output;
    }
    return rc;
}

ASIOError finish() {
    const bool playbackStopped = stopPlayback();
    const bool captureStopped = stopCapture();
    ASIOError rc = ASIOStop();
    // No switch touches buffers from here on. One that is still inside the driver's thread may
    // touch ports and halves: then nothing is disposed of, reset or freed (a deliberate leak).
    closeStreamGate();
    if (!waitForSwitch()) return ASE_HWMalfunction;
    if (rc == ASE_OK) rc = ASIODisposeBuffers();
    if (!playbackStopped) emptyPlaybackPorts();
    if (!captureStopped) emptyCapturePorts();
    const int32_t outputs = hostState.outputChannelCount;
    const int32_t inputs = hostState.inputChannelCount;
    for (int32_t i = 0; i < outputs && i < kPortsPerDirection; ++i) resetPlaybackPort(i);
    for (int32_t j = 0; j < inputs && j < kPortsPerDirection; ++j) resetCapturePort(j);
    stopReclaimer();
    freeRetiredCopies();
    return rc;
}

}  // namespace tg
