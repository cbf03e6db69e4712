// tonegate-switch-timing [DRIVER] [PERIODS] [idle|long]: the buffer switch of the real tonegate.dll, timed
// on the driver's own thread by the simulated device (Timing=1), while this program keeps
// every port playing and capturing at full speed, as switch_under_load_bench.cpp does
// natively: it hands every port a new copy of 1.5 spans over and over (each replaces the one
// pending) and queues each port's next capture buffer as soon as the previous one fills.
// Alongside, in its first round of hand-overs of each period, it rewrites the sources and zeroes
// the capture rings of the device's contended floor for the period after the next
// (simdevice_contend), as the native benchmark's application thread does. Prints the median,
// 99.9th percentile and maximum of the switch and of the device's two copy-and-clear floors on
// the same halves (the fresh one, from and into rings nobody else touches, and the contended
// one), the switch's ratios to each, and the
// ports found playing and capturing. With `idle`, the same switch without the load: every port
// plays one copy and captures into one buffer that last the whole run, and this program only
// waits (its lines say "idle"), so that the switch's own cost shows apart from the other
// core's writes. With `long`, the load with copies of 8 periods and capture buffers of 16 (its
// lines say "long"): the same bytes a period with a fifth of the take-overs, as
// SwitchUnderLoadLongCopies64x64 natively. Under load this program keeps to a CPU of its own,
// apart from the driver's thread (load_apart.h); its last line says whether it could.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dll_exports.h"
#include "load_apart.h"
#include "period_stats.h"
#include "simdevice/test_control.h"
#include "tonegate.h"

namespace {

constexpr int kPorts = TONEGATE_PROFILE;  // per direction
constexpr int kWarmUp = 100;              // periods left out

const char* mode = "";  // " idle" without the load

void report(const char* what, const bench::PeriodStats& s) {
    std::printf("wine%d%s %-9s median %8.1f us   99.9th %8.1f us   max %8.1f us\n", kPorts, mode,
                what,
                s.median / 1e3, s.p999 / 1e3, s.max / 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    const char* driver = argc > 1 ? argv[1] : "Bench Device";
    const int periods = argc > 2 ? std::atoi(argv[2]) : 4000;
    const bool idle = argc > 3 && std::strcmp(argv[3], "idle") == 0;
    const bool longCopies = argc > 3 && std::strcmp(argv[3], "long") == 0;
    if (idle) mode = " idle";
    if (longCopies) mode = " long";
    const HMODULE dll = bench::loadBeside("tonegate.dll");
    const HMODULE device = bench::loadBeside("simdevice.dll");
    TG_RESOLVE(dll, loadAsioDriver);
    TG_RESOLVE(dll, Initialize);
    TG_RESOLVE(dll, Prepare);
    TG_RESOLVE(dll, Finish);
    TG_RESOLVE(dll, releaseAsioDriver);
    TG_RESOLVE(dll, GetOutputChannelCount);
    TG_RESOLVE(dll, GetInputChannelCount);
    TG_RESOLVE(dll, GetBufferSizePreferred);
    TG_RESOLVE(dll, SetPlayBuffer);
    TG_RESOLVE(dll, SetCaptureBuffer);
    TG_RESOLVE(dll, QueueCaptureBuffer);
    TG_RESOLVE(dll, GetCaptureProgress);
    TG_RESOLVE(dll, StartPlayback);
    TG_RESOLVE(dll, StartCapture);
    TG_RESOLVE(dll, IsPortPlaybackRunning);
    TG_RESOLVE(dll, IsPortCaptureRunning);
    TG_RESOLVE(device, simdevice_periods);
    TG_RESOLVE(device, simdevice_timings);
    TG_RESOLVE(device, simdevice_contendedTimings);
    TG_RESOLVE(device, simdevice_contend);

    if (loadAsioDriver(driver) != 1 || Initialize() != 0 || Prepare() != 0) {
        std::fprintf(stderr, "cannot load, initialise and prepare \"%s\"\n", driver);
        return 1;
    }
    const int ports = std::min({kPorts, int(GetOutputChannelCount()), int(GetInputChannelCount())});
    const int32_t frames = GetBufferSizePreferred();
    const size_t span = size_t(frames) * 4;  // Int32LSB
    const std::vector<unsigned char> chunk(longCopies ? 8 * span : 3 * span / 2, 7);
    const int32_t captureBytes = int32_t((longCopies ? 16 : 4) * span);
    std::vector<std::vector<unsigned char>> buffers(3 * ports, std::vector<unsigned char>(captureBytes));
    std::vector<int> next(ports, 2), seen(ports, 0);
    const int total = kWarmUp + periods;
    // Idle: one copy and one capture buffer per port for the whole run (and a few periods more).
    const size_t wholeRun = idle ? size_t(total + 64) * span : 0;
    const std::vector<unsigned char> longCopy(wholeRun, 7);
    std::vector<std::vector<unsigned char>> longCaptures(idle ? ports : 0,
                                                         std::vector<unsigned char>(wholeRun));
    for (int k = 0; k < ports; ++k) {
        if (idle) {
            SetPlayBuffer(const_cast<unsigned char*>(longCopy.data()), int32_t(wholeRun), k);
            SetCaptureBuffer(longCaptures[k].data(), int32_t(wholeRun), k);
            continue;
        }
        SetPlayBuffer(const_cast<unsigned char*>(chunk.data()), int32_t(chunk.size()), k);
        SetCaptureBuffer(buffers[3 * k].data(), captureBytes, k);
        QueueCaptureBuffer(buffers[3 * k + 1].data(), captureBytes, k);
    }
    StartPlayback();
    StartCapture();
    const bool apart = !idle && bench::keepLoadApart();

    double playing = 0, capturing = 0;
    int sampled = 0, lastPeriod = -1;
    for (int now = simdevice_periods(); now < total; now = simdevice_periods()) {
        if (idle) {
            Sleep(5);
            if (now >= kWarmUp) {
                for (int k = 0; k < ports; ++k) {
                    playing += IsPortPlaybackRunning(k) == 1;
                    capturing += IsPortCaptureRunning(k) == 1;
                }
                ++sampled;
            }
            continue;
        }
        for (int k = 0; k < ports; ++k) {
            SetPlayBuffer(const_cast<unsigned char*>(chunk.data()), int32_t(chunk.size()), k);
            const int32_t done = GetCaptureProgress(k, nullptr);
            if (done == seen[k]) continue;
            seen[k] = done;
            QueueCaptureBuffer(buffers[3 * k + next[k]].data(), captureBytes, k);
            next[k] = (next[k] + 1) % 3;
        }
        simdevice_contend();
        StartPlayback();
        StartCapture();
        if (now != lastPeriod && now >= kWarmUp) {  // once a period
            lastPeriod = now;
            for (int k = 0; k < ports; ++k) {
                playing += IsPortPlaybackRunning(k) == 1;
                capturing += IsPortCaptureRunning(k) == 1;
            }
            ++sampled;
        }
    }
    Finish();
    releaseAsioDriver();

    const int timed = simdevice_timings(nullptr, nullptr, 0);
    std::vector<int64_t> switchNs(timed), floorNs(timed), contendedNs(timed);
    simdevice_timings(switchNs.data(), floorNs.data(), timed);
    simdevice_contendedTimings(contendedNs.data(), timed);
    if (timed <= kWarmUp) {
        std::fprintf(stderr, "only %d periods timed: is Timing=1 set for \"%s\"?\n", timed, driver);
        return 1;
    }
    const std::vector<double> switches(switchNs.begin() + kWarmUp, switchNs.end());
    const std::vector<double> floors(floorNs.begin() + kWarmUp, floorNs.end());
    const std::vector<double> contended(contendedNs.begin() + kWarmUp, contendedNs.end());
    const bench::PeriodStats s = bench::periodStats(switches), f = bench::periodStats(floors);
    const bench::PeriodStats c = bench::periodStats(contended);
    std::printf("wine%d%s: the real DLL's switch, %d + %d channels of %d frames, %zu periods\n",
                kPorts, mode, ports, ports, int(frames), switches.size());
    report("switch", s);
    report("floor", f);
    report("contended", c);
    std::printf("wine%d%s ratio switch / floor: median %.2f   99.9th %.2f   max %.2f\n", kPorts,
                mode, s.median / f.median, s.p999 / f.p999, s.max / f.max);
    std::printf("wine%d%s ratio switch / contended floor: median %.2f   99.9th %.2f   max %.2f\n",
                kPorts, mode, s.median / c.median, s.p999 / c.p999, s.max / c.max);
    std::printf("wine%d%s ports playing %.1f, capturing %.1f of %d (mean, once a period)\n", kPorts,
                mode, sampled ? playing / sampled : 0.0, sampled ? capturing / sampled : 0.0, ports);
    if (!idle)
        std::printf("wine%d load on a CPU apart from the driver's thread: %s\n", kPorts,
                    apart ? "yes" : "no (one CPU, or a thread that could not be moved)");
    return 0;
}
