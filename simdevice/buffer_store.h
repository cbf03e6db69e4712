// The device's buffers: those of the latest createBuffers (live), and those it disposed of,
// kept (oldest freed first beyond a bound, kKeptBytes by default) so that a host that still writes into them
// harms nothing and is caught. Memory checks report to the device log.
//
// Threads: the buffer list changes (add, disposeAll) only while no period runs; the period
// reads live() without the store's lock, a check may run on any thread at any time.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "simdevice/channel_buffers.h"
#include "simdevice/device_log.h"

namespace tg::simdevice {

class BufferStore {
public:
    static constexpr size_t kKeptBytes = 64u << 20;

    explicit BufferStore(std::shared_ptr<DeviceLog> log, size_t keptBytes = kKeptBytes)
        : log_(std::move(log)), keptLimit_(keptBytes) {}
    ~BufferStore();  // a last check
    BufferStore(const BufferStore&) = delete;
    BufferStore& operator=(const BufferStore&) = delete;

    std::vector<ChannelBuffer>& live() { return live_; }
    const std::vector<ChannelBuffer>& live() const { return live_; }
    ChannelBuffer& add(bool isInput, int32_t channel, int32_t sampleBytes, int32_t frames);
    void disposeAll();  // every live buffer becomes a kept one
    void check();       // damage not found before goes to the log

private:
    void checkLocked();
    void trimLocked();

    const std::shared_ptr<DeviceLog> log_;
    const size_t keptLimit_;
    std::mutex lock_;
    std::vector<ChannelBuffer> live_;
    std::deque<ChannelBuffer> kept_;
    size_t keptBytes_ = 0;
};

}  // namespace tg::simdevice
