#include "stream/driver_progress.h"

#include <cmath>

namespace cli {

DriverProgress::DriverProgress(Context& ctx, double rate, int32_t periodFrames)
    : ctx_(ctx), rate_(rate), period_(periodFrames) {}

void DriverProgress::startClock() {
    ctx_.clock.start(rate_, period_);
    seconds_ = lastMove_ = 0;
    switches_ = readNow();
}

int64_t DriverProgress::readNow() const {
    if (counted()) return ctx_.api.GetSwitchCount();
    return int64_t(std::floor((ctx_.clock.elapsed() - clockOffset_) * rate_ / period_));
}

void DriverProgress::update() {
    const double previous = seconds_;
    seconds_ = ctx_.clock.elapsed();
    const int64_t now = readNow();
    // A poll that comes a quarter of the stall time after the last one: the tool was held up,
    // maybe with the driver's thread (the machine stopped the whole process), which then goes
    // on only now. The time without a switch counts from here.
    if (now != switches_ || seconds_ - previous > stallSeconds() / 4) lastMove_ = seconds_;
    switches_ = now;
}

double DriverProgress::stallSeconds() const { return std::fmax(2.0, 8.0 * period_ / rate_); }

void DriverProgress::restarted(int32_t periodFrames) {
    period_ = periodFrames;
    clockOffset_ = ctx_.clock.elapsed();
    lastMove_ = seconds_ = clockOffset_;
    switches_ = readNow();
}

}  // namespace cli
