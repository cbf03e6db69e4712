// Exports of the host lifecycle and queries.
#include "tonegate.h"

#include <cstring>

#include "host/asio_host.h"
#include "host/host_state.h"
#include "host/lifecycle.h"

using tg::hostState;

static_assert(sizeof(TonegateChannelInfo) == sizeof(tg::ASIOChannelInfo));

extern "C" {

int32_t TONEGATE_CALL Initialize(void) { return tg::initialize(); }
int32_t TONEGATE_CALL SetSampleRate(double rate) { return tg::setSampleRate(rate); }
int32_t TONEGATE_CALL Finish(void) { return tg::finish(); }
int32_t TONEGATE_CALL GetInputChannelCount(void) { return hostState.inputChannelCount; }
int32_t TONEGATE_CALL GetOutputChannelCount(void) { return hostState.outputChannelCount; }
int32_t TONEGATE_CALL GetBufferSizeMin(void) { return hostState.bufferSizeMin; }
int32_t TONEGATE_CALL GetBufferSizeMax(void) { return hostState.bufferSizeMax; }
int32_t TONEGATE_CALL GetBufferSizePreferred(void) { return hostState.bufferSizePreferred; }
double TONEGATE_CALL GetCurrentSampleRate(void) { return hostState.sampleRate; }
int32_t TONEGATE_CALL GetInputLatency(void) { return hostState.inputLatency; }
int32_t TONEGATE_CALL GetOutputLatency(void) { return hostState.outputLatency; }
int32_t TONEGATE_CALL ASIOControlPanel(void) { return tg::ASIOControlPanel(); }

int32_t TONEGATE_CALL ASIOGetChannelInfo(TonegateChannelInfo* info) {
    if (!info) return tg::ASE_InvalidParameter;
    return tg::ASIOGetChannelInfo(reinterpret_cast<tg::ASIOChannelInfo*>(info));
}

#if TONEGATE_PROFILE == 64
int32_t TONEGATE_CALL GetCurrentSampleRateInt(void) {
    // Toward zero; a rate outside int32 (or NaN) would be undefined, so it saturates to 0.
    const double r = hostState.sampleRate;
    if (!(r > -2147483649.0 && r < 2147483648.0)) return 0;
    return static_cast<int32_t>(r);
}
#endif

}  // extern "C"
