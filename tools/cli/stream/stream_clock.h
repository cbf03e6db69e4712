// The time base of a running stream, as tonegate-cli estimates it between polls. The library
// reports only whether a port is still active, so the tool knows how far the driver has got
// from the time since the start; the wall clock serves a real driver, a test supplies a clock
// that steps a simulated device one period per wait.
#pragma once

#include <cstdint>

namespace cli {

class StreamClock {
public:
    virtual ~StreamClock() = default;
    // The stream starts now, at rate frames per second in periods of periodFrames.
    virtual void start(double rate, int32_t periodFrames) = 0;
    // Seconds of stream since start().
    virtual double elapsed() = 0;
    // Lets time pass until the next poll.
    virtual void wait() = 0;
};

// Real time: a steady clock, and a short sleep per wait.
class WallClock : public StreamClock {
public:
    void start(double rate, int32_t periodFrames) override;
    double elapsed() override;
    void wait() override;

private:
    int64_t startNs_ = 0;
};

}  // namespace cli
