// tonegate-export-cost [DRIVER]: what the real tonegate.dll's exports cost right after every
// port's copy ended in one period, with copies of 1 KiB to 8 MiB, on a stepped simulated device:
// the first IsPortPlaybackRunning against the same query after a period in which nothing ended
// (both after the driver's thread wrote the port); the other calls an application makes
// meanwhile (IsPortCaptureRunning, GetCaptureProgress, GetCaptureOverrun, GetSwitchCount, and
// QueueCaptureBuffer of a period on a capturing port), each likewise; and the first
// SetPlayBuffer of a copy of the same size against HeapAlloc and memcpy of its bytes in
// this process (the two take turns at going first). The 32-bit DLL's PlayBuff of one entry of
// that size, which also appends to ./dll.log, is timed against that SetPlayBuffer. Prints
// medians and maxima, and the ratios.
#include <windows.h>
#include <x86intrin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dll_exports.h"
#include "period_stats.h"
#include "simdevice/test_control.h"
#include "tonegate.h"

namespace {

constexpr int kPorts = TONEGATE_PROFILE;  // per direction
constexpr size_t kHeader = 16;            // of a copy, before its bytes

// Nanoseconds per time-stamp tick, from the performance counter over 50 ms.
double nsPerTick() {
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    const uint64_t t0 = __rdtsc();
    do QueryPerformanceCounter(&b);
    while (b.QuadPart - a.QuadPart < f.QuadPart / 20);
    const uint64_t t1 = __rdtsc();
    return 1e9 * double(b.QuadPart - a.QuadPart) / double(f.QuadPart) / double(t1 - t0);
}

}  // namespace

int main(int argc, char** argv) {
    const char* driver = argc > 1 ? argv[1] : "Bench Stepped";
    const HMODULE dll = bench::loadBeside("tonegate.dll");
    const HMODULE device = bench::loadBeside("simdevice.dll");
    TG_RESOLVE(dll, loadAsioDriver);
    TG_RESOLVE(dll, Initialize);
    TG_RESOLVE(dll, Prepare);
    TG_RESOLVE(dll, Finish);
    TG_RESOLVE(dll, releaseAsioDriver);
    TG_RESOLVE(dll, GetOutputChannelCount);
    TG_RESOLVE(dll, GetBufferSizePreferred);
    TG_RESOLVE(dll, SetPlayBuffer);
    TG_RESOLVE(dll, StartPlayback);
    TG_RESOLVE(dll, StopPlayback);
    TG_RESOLVE(dll, IsPortPlaybackRunning);
    TG_RESOLVE(dll, SetCaptureBuffer);
    TG_RESOLVE(dll, StartCapture);
    TG_RESOLVE(dll, IsPortCaptureRunning);
    TG_RESOLVE(dll, GetCaptureProgress);
    TG_RESOLVE(dll, GetCaptureOverrun);
    TG_RESOLVE(dll, GetSwitchCount);
    TG_RESOLVE(dll, QueueCaptureBuffer);
#if TONEGATE_PROFILE == 32
    TG_RESOLVE(dll, PlayBuff);
#endif
    TG_RESOLVE(device, simdevice_step);

    if (loadAsioDriver(driver) != 1 || Initialize() != 0 || Prepare() != 0) {
        std::fprintf(stderr, "cannot load, initialise and prepare \"%s\"\n", driver);
        return 1;
    }
    const int ports = std::min(kPorts, int(GetOutputChannelCount()));
    const size_t span = size_t(GetBufferSizePreferred()) * 4;  // Int32LSB
    const double tick = nsPerTick();
    const HANDLE heap = GetProcessHeap();
    std::printf("wine%d: the real DLL's exports after %d copies ended at once\n", kPorts, ports);
    // Input 1 captures throughout, a period at a time, into one buffer queued over and over.
    std::vector<unsigned char> captured(span);
    constexpr int kOthers = 5;
    const char* const otherNames[kOthers] = {"IsPortCaptureRunning", "GetCaptureProgress",
                                             "GetCaptureOverrun", "GetSwitchCount",
                                             "QueueCaptureBuffer"};
    using Times = std::vector<double>[kOthers];
    auto timeOthers = [&](Times& into) {
        for (int call = 0; call < kOthers; ++call) {
            int32_t frames = 0;
            const uint64_t at = __rdtsc();
            switch (call) {
            case 0: IsPortCaptureRunning(1); break;
            case 1: GetCaptureProgress(1, &frames); break;
            case 2: GetCaptureOverrun(1); break;
            case 3: GetSwitchCount(); break;
            default: QueueCaptureBuffer(captured.data(), int32_t(span), 1); break;
            }
            into[call].push_back(double(__rdtsc() - at) * tick);
        }
    };
    SetCaptureBuffer(captured.data(), int32_t(span), 1);
    for (const size_t bytes : {size_t{1} << 10, size_t{64} << 10, size_t{1} << 20, size_t{8} << 20}) {
        std::vector<unsigned char> data(bytes, 0x5A);
        unsigned char* const from = data.data();
        const int32_t length = int32_t(bytes);
        const int rounds = bytes > (1u << 20) ? 6 : bytes > (64u << 10) ? 16 : 64;
        std::vector<double> idlePoll, poll, handOver, floor, batch;
        Times idleOthers, others;
        for (int round = 0; round < rounds; ++round) {
            // The same query after a period in which port 0 played on and nothing ended.
            SetPlayBuffer(from, int32_t(2 * span), 0);
            StartPlayback();
            StartCapture();
            simdevice_step(1);
            uint64_t t = __rdtsc();
            IsPortPlaybackRunning(0);
            idlePoll.push_back(double(__rdtsc() - t) * tick);
            timeOthers(idleOthers);
            simdevice_step(1);
            for (int k = 0; k < ports; ++k) SetPlayBuffer(from, length, k);
            StartPlayback();
            simdevice_step(int32_t((bytes + span - 1) / span));
            t = __rdtsc();
            const bool playing = IsPortPlaybackRunning(0);
            poll.push_back(double(__rdtsc() - t) * tick);
            if (playing) {
                std::fprintf(stderr, "port 0 still plays after its copy\n");
                return 1;
            }
            timeOthers(others);
            void* block = nullptr;
            auto timeFloor = [&] {
                const uint64_t at = __rdtsc();
                block = HeapAlloc(heap, 0, bytes + kHeader);
                std::memcpy(static_cast<unsigned char*>(block) + kHeader, from, bytes);
                floor.push_back(double(__rdtsc() - at) * tick);
            };
            if (round & 1) timeFloor();
            t = __rdtsc();
            SetPlayBuffer(from, length, 0);
            handOver.push_back(double(__rdtsc() - t) * tick);
            if (!(round & 1)) timeFloor();
            HeapFree(heap, 0, block);
#if TONEGATE_PROFILE == 32
            const BuffEntry entry{from, length, 2};
            t = __rdtsc();
            PlayBuff(&entry, 1);
            batch.push_back(double(__rdtsc() - t) * tick);
#endif
            StartPlayback();
            StopPlayback();
        }
        const auto ip = bench::periodStats(idlePoll), p = bench::periodStats(poll);
        const auto h = bench::periodStats(handOver), f = bench::periodStats(floor);
        const double kib = double(bytes) / 1024;
        std::printf("wine%d %6.0f KiB  poll median %7.2f us max %7.2f us (nothing ended %5.2f us)"
                    "   SetPlayBuffer median %9.1f us  HeapAlloc+memcpy %9.1f us\n",
                    kPorts, kib, p.median / 1e3, p.max / 1e3, ip.median / 1e3, h.median / 1e3,
                    f.median / 1e3);
        std::printf("wine%d ratio %.0f KiB poll / poll where nothing ended = %.2f\n", kPorts, kib,
                    p.median / ip.median);
        std::printf("wine%d ratio %.0f KiB SetPlayBuffer / HeapAlloc+memcpy = %.2f\n", kPorts, kib,
                    h.median / f.median);
        std::printf("wine%d %6.0f KiB  medians of the other calls, after / where nothing ended:",
                    kPorts, kib);
        double slowest = 0, slowestIdle = 1;
        int slowestCall = 0;
        for (int call = 0; call < kOthers; ++call) {
            const double after = bench::periodStats(others[call]).median;
            const double before = bench::periodStats(idleOthers[call]).median;
            std::printf("  %s %.2f / %.2f us", otherNames[call], after / 1e3, before / 1e3);
            if (after > slowest) slowest = after, slowestIdle = before, slowestCall = call;
        }
        std::printf("\n");
        std::printf("wine%d ratio %.0f KiB slowest other call (%s) / where nothing ended = %.2f\n",
                    kPorts, kib, otherNames[slowestCall], slowest / slowestIdle);
#if TONEGATE_PROFILE == 32
        const auto b = bench::periodStats(batch);
        std::printf("wine%d %6.0f KiB  PlayBuff of one entry median %9.1f us\n", kPorts, kib,
                    b.median / 1e3);
        std::printf("wine%d ratio %.0f KiB PlayBuff / SetPlayBuffer = %.2f\n", kPorts, kib,
                    b.median / h.median);
#endif
    }
    Finish();
    releaseAsioDriver();
    return 0;
}
