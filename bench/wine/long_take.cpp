// tonegate-long-take [DRIVER] [HAND-OVERS] [PORTS]: a long take through the real tonegate.dll on
// a stepped simulated device, as an application plays long material: each of PORTS ports (all
// unless given) keeps one chunk queued behind the playing one and hands over the next once the
// queued one has begun, for HAND-OVERS chunks per port (the device's periods of 2048 frames at
// 192 kHz make an hour of audio in about 340 000 periods). Chunk sizes follow four patterns:
// every size different (2 periods to 8 MiB), sizes growing, tiny (2 periods) alternating with
// 8 MiB, and every size different with each chunk replaced seven times by one of another size
// before it begins (the latest wins; the replaced ones are the pool's too). Prints, per
// pattern, the hours of audio; at their most, the bytes of the process heap's blocks in use
// (the library's copies, pooled and retired ones among them) against the copies the ports hold
// (a current and a queued one each) and the pool's bound; the process's working set at its
// most in the first and in the last quarter of the take (the device's recording of the first
// 64 MiB of outputs and the heap's free space are in it), and the address space in use; the
// longest SetPlayBuffer, IsPortPlaybackRunning and GetCaptureProgress; and the ports found idle
// where they should play (a gap). Then the working set, the address space and the heap's
// blocks in use after Finish and releaseAsioDriver against those before Prepare.
#include <windows.h>
#include <psapi.h>
#include <x86intrin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dll_exports.h"
#include "simdevice/test_control.h"
#include "tonegate.h"

namespace {

constexpr int kPorts = TONEGATE_PROFILE;  // per direction
constexpr int32_t kTiny = 2;              // periods
constexpr double kMiB = 1024.0 * 1024.0;

// The process's working set, and the address space in use (what a 32-bit process runs out of).
double workingSet() {
    PROCESS_MEMORY_COUNTERS c{};
    c.cb = sizeof c;
    GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c);
    return double(c.WorkingSetSize);
}
double addressSpace() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    double bytes = 0;
    MEMORY_BASIC_INFORMATION m;
    for (auto* at = static_cast<char*>(info.lpMinimumApplicationAddress);
         at < info.lpMaximumApplicationAddress && VirtualQuery(at, &m, sizeof m);
         at = static_cast<char*>(m.BaseAddress) + m.RegionSize)
        if (m.State != MEM_FREE) bytes += double(m.RegionSize);
    return bytes;
}

// The bytes of the blocks in use on the process heap, where the library's copies live.
double heapInUse() {
    const HANDLE heap = GetProcessHeap();
    HeapLock(heap);
    PROCESS_HEAP_ENTRY e{};
    double bytes = 0;
    while (HeapWalk(heap, &e))
        if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += double(e.cbData);
    HeapUnlock(heap);
    return bytes;
}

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

// The periods of port k's n-th chunk, at most `most`.
int32_t chunkPeriods(int pattern, int k, int64_t n, int32_t most) {
    switch (pattern) {
    case 0:  // every size different, over ports and chunks
        return kTiny + int32_t((uint64_t(n) * kPorts + uint64_t(k)) * 7919 % uint64_t(most - 1));
    case 1:  // growing, by a period a chunk, from a different start on each port
        return kTiny + int32_t((uint64_t(n) + uint64_t(k) * 17) % uint64_t(most - 1));
    default:
        return (n + k) & 1 ? most : kTiny;
    }
}

constexpr int kReplacing = 3;  // the pattern whose chunks are replaced before they begin
constexpr int kReplaced = 7;   // times
const char* const kPatterns[] = {"different", "growing", "alternating", "replaced"};

}  // namespace

int main(int argc, char** argv) {
    const char* driver = argc > 1 ? argv[1] : "Bench Long Take";
    const int64_t handOvers = argc > 2 ? std::atoll(argv[2]) : 60;
    const HMODULE dll = bench::loadBeside("tonegate.dll");
    const HMODULE device = bench::loadBeside("simdevice.dll");
    TG_RESOLVE(dll, loadAsioDriver);
    TG_RESOLVE(dll, Initialize);
    TG_RESOLVE(dll, Prepare);
    TG_RESOLVE(dll, Finish);
    TG_RESOLVE(dll, releaseAsioDriver);
    TG_RESOLVE(dll, GetOutputChannelCount);
    TG_RESOLVE(dll, GetBufferSizePreferred);
    TG_RESOLVE(dll, GetCurrentSampleRate);
    TG_RESOLVE(dll, SetPlayBuffer);
    TG_RESOLVE(dll, StartPlayback);
    TG_RESOLVE(dll, StopPlayback);
    TG_RESOLVE(dll, IsPortPlaybackRunning);
    TG_RESOLVE(dll, GetCaptureProgress);
    TG_RESOLVE(device, simdevice_step);

    const double before = workingSet(), spaceBefore = addressSpace(), heapBefore = heapInUse();
    if (loadAsioDriver(driver) != 1 || Initialize() != 0 || Prepare() != 0) {
        std::fprintf(stderr, "cannot load, initialise and prepare \"%s\"\n", driver);
        return 1;
    }
    const int ports = std::min(argc > 3 ? std::atoi(argv[3]) : kPorts, int(GetOutputChannelCount()));
    const int32_t frames = GetBufferSizePreferred();
    const size_t span = size_t(frames) * 4;  // Int32LSB
    const int32_t most = int32_t((8u << 20) / span);
    const double periodSeconds = frames / GetCurrentSampleRate();
    const double tick = nsPerTick();
    // The pool's bound: two blocks of at most 8 MiB, and 16 MiB, per port that played.
    const double poolBound = std::min(2.0 * ports * most * span, ports * 16 * kMiB);
    const std::vector<unsigned char> source(size_t(most) * span, 0x5A);
    std::printf("wine%d: %lld chunks per port on %d ports, periods of %d frames\n", kPorts,
                static_cast<long long>(handOvers), ports, frames);
    int failures = 0;
    for (int pattern = 0; pattern < 4; ++pattern) {
        // Per port: where the queued chunk begins and ends, in periods; chunks handed over.
        std::vector<int64_t> queuedAt(static_cast<size_t>(ports)), queuedEnd(queuedAt), n(queuedAt);
        std::vector<double> held(static_cast<size_t>(ports));  // the bytes of the port's two chunks
        int64_t now = 0;
        double handOverMax = 0, pollMax = 0, progressMax = 0, firstPeak = 0, lastPeak = 0;
        double heldPeak = 0, spacePeak = 0, heapPeak = 0;
        int gaps = 0;
        // A chunk queued behind a playing one is replaced; the first one of an idle port plays.
        auto handOver = [&](int k, bool queued = true) {
            const int times = pattern == kReplacing && queued ? 1 + kReplaced : 1;
            int32_t periods = 0;
            for (int i = 0; i < times; ++i) {
                periods = chunkPeriods(pattern == kReplacing ? 0 : pattern, k,
                                       n[size_t(k)] * times + i, most);
                const uint64_t t = __rdtsc();
                const int32_t result =
                    SetPlayBuffer(source.data(), int32_t(size_t(periods) * span), k);
                handOverMax = std::max(handOverMax, double(__rdtsc() - t) * tick);
                if (result != 0) {
                    std::fprintf(stderr, "SetPlayBuffer of %d periods on port %d: %d\n", periods,
                                 k, result);
                    ++failures;
                }
            }
            ++n[size_t(k)];
            queuedAt[size_t(k)] = queuedEnd[size_t(k)];
            queuedEnd[size_t(k)] += periods;
            return double(periods) * double(span);
        };
        for (int k = 0; k < ports; ++k) {
            queuedEnd[size_t(k)] = 0;
            held[size_t(k)] = handOver(k, false);
            held[size_t(k)] += handOver(k);
        }
        StartPlayback();
        for (;;) {
            // Up to the first period in which some port's queued chunk has begun.
            int64_t next = INT64_MAX;
            for (int k = 0; k < ports; ++k)
                if (n[size_t(k)] < handOvers) next = std::min(next, queuedAt[size_t(k)] + 1);
            if (next == INT64_MAX) break;
            simdevice_step(int32_t(next - now));
            now = next;
            for (int k = 0; k < ports; ++k) {
                uint64_t t = __rdtsc();
                const bool playing = IsPortPlaybackRunning(k);
                pollMax = std::max(pollMax, double(__rdtsc() - t) * tick);
                t = __rdtsc();
                GetCaptureProgress(k, nullptr);
                progressMax = std::max(progressMax, double(__rdtsc() - t) * tick);
                if (!playing && now < queuedEnd[size_t(k)]) ++gaps;
                if (n[size_t(k)] >= handOvers || queuedAt[size_t(k)] >= now) continue;
                const double playingBytes =
                    double(queuedEnd[size_t(k)] - queuedAt[size_t(k)]) * double(span);
                held[size_t(k)] = playingBytes + handOver(k);
            }
            double sum = 0;
            for (double h : held) sum += h;
            heldPeak = std::max(heldPeak, sum);
            const int64_t done = *std::min_element(n.begin(), n.end());
            const double bytes = workingSet() - before;
            spacePeak = std::max(spacePeak, addressSpace() - spaceBefore);
            heapPeak = std::max(heapPeak, heapInUse() - heapBefore);
            if (done < handOvers / 4) firstPeak = std::max(firstPeak, bytes);
            if (done >= handOvers * 3 / 4) lastPeak = std::max(lastPeak, bytes);
        }
        StopPlayback();
        const double hours = double(now) * periodSeconds / 3600;
        std::printf("wine%d %-11s %5.2f h  the heap's blocks in use at most %7.1f MiB (the ports' "
                    "copies %7.1f MiB, the pool's bound %6.0f MiB)  working set at most %7.1f MiB "
                    "in the first quarter, %7.1f MiB in the last  address space at most %7.1f MiB  "
                    "longest SetPlayBuffer %8.1f us  IsPortPlaybackRunning %6.2f us  "
                    "GetCaptureProgress %6.2f us  gaps %d\n",
                    kPorts, kPatterns[pattern], hours, heapPeak / kMiB, heldPeak / kMiB,
                    poolBound / kMiB, firstPeak / kMiB, lastPeak / kMiB, spacePeak / kMiB,
                    handOverMax / 1e3, pollMax / 1e3, progressMax / 1e3, gaps);
        std::printf("wine%d ratio %s heap in use / (ports' copies + pool's bound) = %.2f\n", kPorts,
                    kPatterns[pattern], heapPeak / (heldPeak + poolBound));
        std::printf("wine%d ratio %s heap in use / ports' copies = %.2f\n", kPorts,
                    kPatterns[pattern], heapPeak / heldPeak);
        std::printf("wine%d ratio %s working set last quarter / first quarter = %.2f\n", kPorts,
                    kPatterns[pattern], lastPeak / firstPeak);
        failures += gaps;
    }
    Finish();
    releaseAsioDriver();
    const double heapLeft = heapInUse() - heapBefore;
    std::printf("wine%d after Finish and releaseAsioDriver, against before Prepare: working set "
                "%+.1f MiB, address space %+.1f MiB, the process heap's blocks in use %+.0f bytes\n",
                kPorts, (workingSet() - before) / kMiB, (addressSpace() - spaceBefore) / kMiB,
                heapLeft);
    return failures ? 1 : 0;
}
