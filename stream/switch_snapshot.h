// What one buffer switch reads on entry and carries from its fill to its advance (see
// buffer_switch.cpp). Lives on the driver thread's stack for the length of one call.
#pragma once

#include <cstdint>

#include "platform/profile.h"
#include "stream/play_copy.h"

namespace tg {

struct SwitchSnapshot {
    static constexpr int N = kPortsPerDirection;
    uint32_t playWord;
    uint32_t captureWord;
    int32_t frames;         // per period
    int64_t index;          // of this switch since Prepare
    uint64_t playPorts;     // the playback ports this call looks at
    uint64_t capturePorts;  // and the capture ports
    unsigned char* readPos[N];
    unsigned char* writePos[N];
    int64_t outSpan[N];
    int64_t inSpan[N];
    int32_t inBytes[N];
    // The pending copy the fill took in this period, valid where took[k].
    PlayCopy* taken[N];
    bool took[N];
    // The queued capture buffer the fill took, valid where tookQueued[k]; frames it got.
    unsigned char* queued[N];
    int32_t queuedFrames[N];
    int32_t intoQueued[N];
    bool tookQueued[N];
};

inline int64_t spanBytes(int64_t frames, int32_t sampleBytes) {
    const int64_t bytes = frames * sampleBytes;
    return bytes > 0 ? bytes : 0;
}

}  // namespace tg
