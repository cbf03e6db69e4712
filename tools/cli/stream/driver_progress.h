// How far the driver has got. Where the DLL reports its count of buffer switches (each one
// moves every running port on by one period) that count is the figure; an older DLL has none,
// and then the periods that the stream clock says have passed since the start stand in for
// it. Read once per poll by update(); the figures hold until the next update.
#pragma once

#include <cstdint>

#include "commands/context.h"

namespace cli {

class DriverProgress {
public:
    DriverProgress(Context& ctx, double rate, int32_t periodFrames);

    // The stream clock starts: right before the first StartPlayback or StartCapture.
    void startClock();
    // Reads the count (or the clock) for this poll.
    void update();
    // A fresh reading, for the counts around a start.
    int64_t readNow() const;

    bool counted() const { return ctx_.api.GetSwitchCount != nullptr; }
    int64_t switches() const { return switches_; }
    double seconds() const { return seconds_; }
    // Stream-clock seconds since the count last moved, or since a poll that came late (the
    // tool held up); 0 without a count.
    double secondsWithoutSwitch() const { return counted() ? seconds_ - lastMove_ : 0; }
    // Without a switch for this long the driver has stopped: at least 2 s, and at least eight
    // periods.
    double stallSeconds() const;

    double rate() const { return rate_; }
    int32_t periodFrames() const { return period_; }
    // After a restart of the stream: the new period, and a count that starts again from 0.
    void restarted(int32_t periodFrames);

private:
    Context& ctx_;
    double rate_;
    int32_t period_;
    int64_t switches_ = 0;
    double seconds_ = 0;
    double lastMove_ = 0;
    double clockOffset_ = 0;  // periods of the clock before a restart, without a count
};

}  // namespace cli
