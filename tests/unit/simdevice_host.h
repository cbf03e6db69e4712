// A small host for the simulated device's tests: creates the device through the simulated COM,
// drives it through IASIO, records every switch and every message, and writes byte i of output
// c in switch n as hostByte(n, c, i) (`width` bytes per sample, as the host believes).
//
// The host's own touches of the halves are not instrumented by AddressSanitizer, as a host
// built without it (the real DLL under wine) touches them: what it does wrong is found by the
// device's memory checks, not reported where it happens.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sim/machine.h"
#include "simdevice/native_class.h"

namespace tg::simdevice::test {

#if defined(__clang__) || defined(__GNUC__)
#define TG_UNINSTRUMENTED __attribute__((no_sanitize("address")))
#else
#define TG_UNINSTRUMENTED
#endif

// Byte by byte through a volatile pointer, so that no intercepted memcpy/memset stands in.
TG_UNINSTRUMENTED inline void pokeBytes(void* to, const uint8_t* from, size_t n) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(to);
    for (size_t i = 0; i < n; ++i) p[i] = from[i];
}
TG_UNINSTRUMENTED inline void peekBytes(uint8_t* to, const void* from, size_t n) {
    const volatile uint8_t* p = static_cast<const volatile uint8_t*>(from);
    for (size_t i = 0; i < n; ++i) to[i] = p[i];
}

struct Host {
    struct Switch {
        int index;
        bool timeInfo;
        int64_t position;
        double sampleRate;  // from the time info; 0 without
        std::thread::id thread;
        bool haveBuffers;
        int depth;     // switches in progress on this thread, this one included
        int inFlight;  // switches in progress on any thread, this one included
        std::vector<std::vector<uint8_t>> inputs;  // the input halves, in list order
    };
    struct Message {
        int32_t selector, value;
        size_t switchesBefore;
    };
    static inline Host* current = nullptr;
    static uint8_t hostByte(size_t n, int32_t c, size_t i) { return uint8_t(n * 13 + c * 50 + i); }

    IASIO* device = nullptr;
    ASIOCallbacks callbacks{&onSwitch, &onRateChange, &onMessage, &onSwitchTimeInfo};
    int32_t timeInfoAnswer = 1;
    int32_t messageAnswer = 1;      // to every other message
    bool outputReadyInSwitch = false;  // calls outputReady between filling and returning
    std::vector<ASIOBufferInfo> entries;
    int32_t frames = 256;
    int32_t width = 4;
    std::mutex lock;
    std::vector<Switch> switches;
    std::vector<Message> messages;  // other than the time-info questions
    std::vector<std::pair<double, size_t>> rateChanges;  // rate, switches before
    std::atomic<int> inFlight{0};
    std::atomic<int> returned{0};  // switches that have returned

    Host() { current = this; }
    ~Host() {
        if (device) device->Release();
        current = nullptr;
    }

    // Registers and creates a device configured with `values`; false if creation failed.
    bool create(const Values& values) {
        sim::reset();
        const Guid clsid = registerNative("Sim Device", values);
        os::coInitialize();
        return os::coCreateInstance(clsid, clsid, reinterpret_cast<void**>(&device)) == 0;
    }
    ASIOError createBuffers(int outputs, int inputs) {
        entries.clear();
        for (int i = 0; i < outputs; ++i) entries.push_back({0, i, {nullptr, nullptr}});
        for (int i = 0; i < inputs; ++i) entries.push_back({1, i, {nullptr, nullptr}});
        return device->createBuffers(entries.data(), int32_t(entries.size()), frames, &callbacks);
    }
    ASIOError prepare() {
        const ASIOError created = createBuffers(2, 2);
        return created != ASE_OK ? created : device->start();
    }
    size_t switchCount() {
        std::lock_guard<std::mutex> g(lock);
        return switches.size();
    }
    // The bytes of the i-th input entry over all switches.
    std::vector<uint8_t> inputStream(size_t i) {
        std::vector<uint8_t> out;
        for (const auto& s : switches)
            out.insert(out.end(), s.inputs[i].begin(), s.inputs[i].end());
        return out;
    }

    void onSwitchIn(int index, bool timeInfo, int64_t position, double rate) {
        static thread_local int depth = 0;
        ++depth;
        const int flying = ++inFlight;
        {
            std::lock_guard<std::mutex> g(lock);
            const size_t n = switches.size();
            Switch s{index,
                     timeInfo,
                     position,
                     rate,
                     std::this_thread::get_id(),
                     !entries.empty() && entries[0].buffers[0] != nullptr,
                     depth,
                     flying,
                     {}};
            const size_t span = size_t(frames) * size_t(width);
            std::vector<uint8_t> bytes(span);
            for (auto& e : entries) {
                void* half = e.buffers[index];
                if (!half) continue;
                if (e.isInput) {
                    peekBytes(bytes.data(), half, span);
                    s.inputs.push_back(bytes);
                } else {
                    for (size_t i = 0; i < span; ++i) bytes[i] = hostByte(n, e.channelNum, i);
                    pokeBytes(half, bytes.data(), span);
                }
            }
            switches.push_back(std::move(s));
        }
        if (outputReadyInSwitch) device->outputReady();
        --inFlight;
        ++returned;
        --depth;
    }
    static void onSwitch(int32_t index, ASIOBool) {
        ASIOSamples position{};
        ASIOTimeStamp stamp{};
        current->device->getSamplePosition(&position, &stamp);
        current->onSwitchIn(index, false, (int64_t(position.hi) << 32) | position.lo, 0);
    }
    static ASIOTime* onSwitchTimeInfo(ASIOTime* time, int32_t index, ASIOBool) {
        const ASIOSamples& p = time->timeInfo.samplePosition;
        current->onSwitchIn(index, true, (int64_t(p.hi) << 32) | p.lo, time->timeInfo.sampleRate);
        return nullptr;
    }
    static void onRateChange(ASIOSampleRate rate) {
        std::lock_guard<std::mutex> g(current->lock);
        current->rateChanges.emplace_back(rate, current->switches.size());
    }
    static int32_t onMessage(int32_t selector, int32_t value, void*, double*) {
        if (selector == kAsioSelectorSupported && value == kAsioSupportsTimeInfo) return 1;
        if (selector == kAsioSupportsTimeInfo) return current->timeInfoAnswer;
        std::lock_guard<std::mutex> g(current->lock);
        current->messages.push_back({selector, value, current->switches.size()});
        return current->messageAnswer;
    }
};

inline const Values kManual = {{"Clock", "manual"}};

}  // namespace tg::simdevice::test
