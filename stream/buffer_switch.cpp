// The buffer switch: once per period on the driver's thread, fill every output half from its
// playback port (or with silence), append every input half to its capture port, then move the
// ports on and clear a running flag when nothing of its direction is left.
//
// Each call first reads both running words and the tested pointer of every port it looks at
// (the mapped ones and those ever activated) once, and works on that snapshot: a port activated
// after it waits for the next period, and the running words seen on entry are what a clear
// compares against (see ports.h). Played copies are retired, never freed, here; nothing here
// allocates, locks or calls the system.
#include "stream/buffer_switch.h"

#include <cstring>

#include "host/asio_host.h"
#include "host/channel_map.h"
#include "host/host_state.h"
#include "stream/capture_switch.h"
#include "stream/ports.h"
#include "stream/switch_gate.h"
#include "stream/switch_snapshot.h"

namespace tg {
namespace {

constexpr int N = kPortsPerDirection;
using Snapshot = SwitchSnapshot;

uint64_t firstPorts(int32_t count) {
    if (count <= 0) return 0;
    return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
}

int nextPort(uint64_t& ports) {
    const int k = __builtin_ctzll(ports);
    ports &= ports - 1;
    return k;
}

void takeSnapshot(Snapshot& s, int32_t frames) {
    s.frames = frames;
    s.index = switchCount();
    s.playWord = playbackRunning.load();
    s.captureWord = captureRunning.load();
    s.playPorts = (firstPorts(channelMap.outputCount) | playbackPortsUsed.load()) &
                  firstPorts(N);
    s.capturePorts = (firstPorts(channelMap.inputCount) | capturePortsUsed.load()) &
                     firstPorts(N);
    for (uint64_t ports = s.playPorts; ports;) {
        const int k = nextPort(ports);
        s.readPos[k] = (s.playWord & 1u) ? playbackPorts[k].readPos.load() : nullptr;
        s.outSpan[k] = spanBytes(frames, playbackSampleBytes(k));
        s.took[k] = false;
    }
    for (uint64_t ports = s.capturePorts; ports;) {
        const int k = nextPort(ports);
        s.writePos[k] = (s.captureWord & 1u) ? captureTarget(k) : nullptr;
        s.inBytes[k] = captureSampleBytes(k);
        s.inSpan[k] = spanBytes(frames, s.inBytes[k]);
        s.tookQueued[k] = false;
    }
}

// The fill's look at the slot, in the period in which the current copy runs out inside the span.
PlayCopy* takePending(Snapshot& s, int k) {
    s.taken[k] = playbackPorts[k].pending.exchange(nullptr, std::memory_order_acquire);
    s.took[k] = true;
    return s.taken[k];
}

void fillOutput(Snapshot& s, int n, unsigned char* half, int64_t halfSpan) {
    PlaybackPort& p = playbackPorts[n];
    unsigned char* from = s.readPos[n];
    if (!(s.playWord & 1u) || !from || p.idle.load(std::memory_order_acquire)) {
        std::memset(half, 0, halfSpan);
        return;
    }
    const int64_t left = int64_t{p.length} - p.consumed;
    if (left >= halfSpan) {
        std::memcpy(half, from, halfSpan);
        return;
    }
    // The current copy runs out inside this span: its rest, then the pending copy, then zeros.
    const int64_t rest = left > 0 ? left : 0;
    std::memcpy(half, from, rest);
    int64_t more = 0;
    if (PlayCopy* next = takePending(s, n)) {
        more = halfSpan - rest < next->length ? halfSpan - rest : next->length;
        std::memcpy(half + rest, next->bytes, more);
    }
    std::memset(half + rest + more, 0, halfSpan - rest - more);
}

void advancePlayback(Snapshot& s) {
    bool stillPlaying = false;
    for (uint64_t ports = s.playPorts; ports;) {
        const int k = nextPort(ports);
        unsigned char* from = s.readPos[k];
        if (!from) continue;
        PlaybackPort& p = playbackPorts[k];
        const int64_t consumed = int64_t{p.consumed} + s.outSpan[k];
        if (consumed < p.length) {
            p.consumed = static_cast<int32_t>(consumed);
            p.readPos.store(from + s.outSpan[k], std::memory_order_relaxed);
            stillPlaying = true;
            continue;
        }
        // The current copy has run out. The fill already played `overshoot` bytes of a copy it
        // took; one that came after the fill found the slot empty starts at its first byte.
        PlayCopy* next = s.took[k] ? s.taken[k] : nullptr;
        int64_t overshoot = consumed - p.length;
        if (!next) {
            if (s.took[k]) overshoot = 0;
            next = takeOrClose(p.pending, kClosedSlot);
        }
        retireCopy(p.block);
        if (next) {
            // A copy shorter than the overshoot ends with nothing left, at the next period.
            if (overshoot > next->length) overshoot = next->length;
            p.block = next;
            p.length = static_cast<int32_t>(next->length - overshoot);
            p.consumed = 0;
            p.readPos.store(next->bytes + overshoot, std::memory_order_relaxed);
            stillPlaying = true;
        } else {
            p.block = nullptr;
            p.length = 0;
            p.consumed = 0;
            p.readPos.store(nullptr, std::memory_order_relaxed);
            p.idle.store(true, std::memory_order_release);
        }
    }
    uint32_t seen = s.playWord;
    if (!stillPlaying) playbackRunning.compare_exchange_strong(seen, seen & ~1u);
}

}  // namespace

ASIOTime* bufferSwitchTimeInfo(ASIOTime*, int32_t doubleBufferIndex, ASIOBool) {
    SwitchEntry entry;
    if (!entry.entered()) return nullptr;
    const int32_t frames = hostState.bufferSizePreferred;
    Snapshot s;
    takeSnapshot(s, frames);
    const int half = doubleBufferIndex ? 1 : 0;

    int32_t entries = channelMap.outputCount + channelMap.inputCount;
    if (entries > kChannelMapEntries) entries = kChannelMapEntries;
    for (int32_t e = 0; e < entries; ++e) {
        const ASIOBufferInfo& b = channelMap.bufferList[e];
        auto* buffer = static_cast<unsigned char*>(b.buffers[half]);
        // A driver may switch before it has created its buffers: such a half does not exist.
        if (!buffer || !validPort(b.channelNum)) continue;
        const int64_t halfSpan = spanBytes(frames, channelMap.sampleBytes[e]);
        if (b.isInput) {
            if (s.capturePorts >> b.channelNum & 1u) takeInput(s, b.channelNum, buffer, halfSpan);
        } else if (s.playPorts >> b.channelNum & 1u) {
            fillOutput(s, b.channelNum, buffer, halfSpan);
        } else {
            std::memset(buffer, 0, halfSpan);
        }
    }

    if (hostState.outputReadySupported) ASIOOutputReady();
    if (s.playWord & 1u) advancePlayback(s);
    if (s.captureWord & 1u) advanceCapture(s);
    return nullptr;
}

void bufferSwitch(int32_t doubleBufferIndex, ASIOBool directProcess) {
    ASIOTime time;
    std::memset(&time, 0, sizeof time);
    if (ASIOGetSamplePosition(&time.timeInfo.samplePosition, &time.timeInfo.systemTime) == ASE_OK)
        time.timeInfo.flags = kSystemTimeValid | kSamplePositionValid;
    bufferSwitchTimeInfo(&time, doubleBufferIndex, directProcess);
}

}  // namespace tg
