// The batch calls (see batch_calls.h), built on the per-port hand-overs of ports.h.
#include "stream/batch_calls.h"

#if TONEGATE_PROFILE == 32

#include "host/asio_abi.h"
#include "host/host_state.h"
#include "stream/call_log.h"
#include "stream/ports.h"

namespace tg {

int32_t playBuff(const BuffEntry* entries, int32_t count) {
    if (!entries) return ASE_InvalidParameter;
    writeCallLog("PlayBuff", entries, count);
    for (int32_t i = 0; i < count; ++i) {
        const BuffEntry& e = entries[i];
        if (!validPort(e.port)) return e.port;
        if (!e.buffer || e.len < 0) return ASE_InvalidParameter;
        const int32_t result = queuePlayback(e.port, e.buffer, e.len);
        if (result != ASE_OK) return result;
    }
    setPlaybackRunning();
    return ASE_OK;
}

int32_t captureBuff(const BuffEntry* entries, int32_t count) {
    if (!entries) return ASE_InvalidParameter;
    writeCallLog("CaptureBuff", entries, count);
    for (int32_t i = 0; i < count; ++i) {
        const BuffEntry& e = entries[i];
        if (!validPort(e.port) || !e.buffer) return ASE_InvalidParameter;
        // Refused as setCaptureBuffer refuses them: a buffer of negative size, or no sample
        // width to count frames with.
        if (e.len < 0 || captureSampleBytes(e.port) <= 0) return ASE_InvalidParameter;
        // Refused with the port as it was while the switch that holds it does not return.
        if (!settleCaptureStop(true) || !takeBackCapture(e.port)) return ASE_HWMalfunction;
        if (e.len > 0) *static_cast<unsigned char*>(e.buffer) = 0;
        armCapture(e.port, e.buffer, e.len);
    }
    setCaptureRunning();
    return ASE_OK;
}

}  // namespace tg

#endif
