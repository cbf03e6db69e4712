// What the in-process tests of tonegate-cli share: the test control of the simulated devices,
// a stream clock that steps the device one period per poll, running the tool's command line in
// this process, and scratch WAV files.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "commands/cli.h"
#include "commands/exit_status.h"
#include "files/wav_file.h"
#include "simdevice/test_control.h"

namespace clitest {

// The test control of the simdevice.dll that COM loads for the devices (the same module).
struct DeviceControl {
    HMODULE module = LoadLibraryA("simdevice.dll");
    template <class F>
    F fn(const char* name) {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    decltype(&simdevice_step) step = fn<decltype(&simdevice_step)>("simdevice_step");
    decltype(&simdevice_periods) periods = fn<decltype(&simdevice_periods)>("simdevice_periods");
    decltype(&simdevice_output) output = fn<decltype(&simdevice_output)>("simdevice_output");
    decltype(&simdevice_patternByte) patternByte =
        fn<decltype(&simdevice_patternByte)>("simdevice_patternByte");
    decltype(&simdevice_callCount) callCount = fn<decltype(&simdevice_callCount)>("simdevice_callCount");
    decltype(&simdevice_createdDevices) createdDevices =
        fn<decltype(&simdevice_createdDevices)>("simdevice_createdDevices");
    decltype(&simdevice_liveDevices) liveDevices = fn<decltype(&simdevice_liveDevices)>("simdevice_liveDevices");

    // Everything the host left in one output channel's halves, period after period.
    std::vector<uint8_t> outputStream(int channel) {
        std::vector<uint8_t> all;
        for (int32_t p = 0; p < periods(); ++p) {
            int32_t size = output(p, channel, nullptr, 0);
            if (size < 0) break;
            std::vector<uint8_t> half(static_cast<size_t>(size));
            output(p, channel, half.data(), size);
            all.insert(all.end(), half.begin(), half.end());
        }
        return all;
    }

    // The same without the halves that are all zero: the periods in which the ports ran dry.
    std::vector<uint8_t> audibleStream(int channel) {
        std::vector<uint8_t> all;
        for (int32_t p = 0; p < periods(); ++p) {
            int32_t size = output(p, channel, nullptr, 0);
            if (size < 0) break;
            std::vector<uint8_t> half(static_cast<size_t>(size));
            output(p, channel, half.data(), size);
            bool silent = true;
            for (uint8_t b : half) silent = silent && b == 0;
            if (!silent) all.insert(all.end(), half.begin(), half.end());
        }
        return all;
    }
};

inline DeviceControl& device() {
    static DeviceControl control;
    return control;
}

// One period per poll: the stream advances exactly as far as the clock says. With
// interruptAfter, it raises the interrupt (as Ctrl+C does) after that many periods; with
// stallAfter, the device stops after that many periods while the clock goes on, as a driver
// that stops switching; with holdAt, the poll after that many periods comes only after
// holdPeriods periods, as for a tool that was held up.
class SteppedClock : public cli::StreamClock {
public:
    explicit SteppedClock(int interruptAfter = -1, int stallAfter = -1, int holdAt = -1, int holdPeriods = 0)
        : interruptAfter_(interruptAfter), stallAfter_(stallAfter), holdAt_(holdAt), holdPeriods_(holdPeriods) {}
    std::atomic<bool> interrupt{false};
    // After `at` periods the whole process stops for `periods` periods (the machine halted it):
    // the clock goes on, the device, whose thread stopped with the tool's, does not.
    void freezeAt(int at, int periods) {
        freezeAt_ = at;
        freezePeriods_ = periods;
    }

    void start(double rate, int32_t periodFrames) override {
        rate_ = rate;
        period_ = periodFrames;
        steps_ = 0;
    }
    double elapsed() override { return steps_ * period_ / rate_; }
    void wait() override {
        if (steps_ == freezeAt_) {
            steps_ += freezePeriods_;
            return;
        }
        const int periods = steps_ == holdAt_ ? holdPeriods_ : 1;
        if (stallAfter_ < 0 || steps_ < stallAfter_) device().step(periods);
        for (int i = 0; i < periods; ++i)
            if (++steps_ == interruptAfter_) interrupt = true;
    }

private:
    int interruptAfter_, stallAfter_, holdAt_, holdPeriods_;
    int freezeAt_ = -1, freezePeriods_ = 0;
    double rate_ = 1;
    int32_t period_ = 0;
    int steps_ = 0;
};

struct CliRun {
    int status;
    std::string out, err;
};

// without: optional exports to take as missing, as an older DLL lacks them.
inline CliRun runWith(SteppedClock& clock, const std::vector<std::string>& args,
                      const std::vector<std::string>& without = {}) {
    std::ostringstream out, err;
    int status = cli::runCli(args, cli::Console{out, err, false, &clock.interrupt, without}, clock);
    return {status, out.str(), err.str()};
}

inline CliRun run(const std::vector<std::string>& args, int interruptAfter = -1) {
    SteppedClock clock(interruptAfter);
    return runWith(clock, args);
}

inline std::string tempPath(const std::string& name) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + "tonegate-cli-" + name + ".wav";
}

inline bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Writes interleaved frames as a WAV file; false on failure.
inline bool writeWav(const std::string& path, const cli::WavFormat& format, const std::vector<double>& frames) {
    cli::WavWriter w;
    std::string error;
    return w.create(path, format, error) &&
           w.write(frames.data(), frames.size() / size_t(format.channels)) && w.close();
}

// Samples that every format holds exactly: multiples of 2^-15, full scale included.
inline std::vector<double> testFrames(size_t frames, int channels) {
    std::vector<double> v(frames * size_t(channels));
    uint32_t state = 6;
    for (double& x : v) {
        state = state * 1664525u + 1013904223u;
        x = (int32_t(state >> 16) - 32768) / 32768.0;
    }
    v[0] = -1.0;
    v[1 % v.size()] = 32767 / 32768.0;
    return v;
}

// The device's input pattern of one channel (Loopback=0) from the first switch on, decoded.
inline std::vector<double> inputPattern(int channel, const cli::SampleFormat& f, size_t frames,
                                        size_t firstFrame = 0) {
    std::vector<uint8_t> bytes(frames * size_t(f.bytes));
    for (size_t b = 0; b < bytes.size(); ++b)
        bytes[b] = device().patternByte(channel, int64_t(firstFrame * size_t(f.bytes) + b));
    std::vector<double> samples(frames);
    cli::decodeSamples(f, bytes.data(), size_t(f.bytes), frames, samples.data());
    return samples;
}

// Every frame of a WAV file, interleaved.
inline std::vector<double> readWav(const std::string& path, cli::WavFormat* format = nullptr) {
    cli::WavReader r;
    std::string error;
    if (!r.open(path, error)) return {};
    if (format) *format = r.format();
    std::vector<double> all, part;
    while (r.read(4096, part) > 0) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace clitest
