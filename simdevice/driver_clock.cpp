#include "simdevice/driver_clock.h"

namespace tg::simdevice {

DriverClock::DriverClock(ClockMode mode, Period period, PeriodLength length)
    : mode_(mode), period_(std::move(period)), length_(std::move(length)) {}

DriverClock::~DriverClock() {
    stop();
}

void DriverClock::start() {
    std::lock_guard<std::mutex> g(lock_);
    if (running_) return;
    running_ = true;
    requested_ = completed_ = 0;
    thread_ = std::thread([this] { run(); });
}

void DriverClock::stop() {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!running_) return;
        running_ = false;
    }
    changed_.notify_all();
    thread_.join();
}

int DriverClock::step(int periods) {
    std::unique_lock<std::mutex> g(lock_);
    if (!running_ || mode_ != ClockMode::Manual) return -1;
    const long long first = completed_ > requested_ ? completed_ : requested_;
    requested_ = first + periods;
    const long long target = requested_;
    changed_.notify_all();
    changed_.wait(g, [&] { return completed_ >= target || !running_; });
    const long long ran = (completed_ < target ? completed_ : target) - first;
    return static_cast<int>(ran > 0 ? ran : 0);
}

void DriverClock::run() {
    std::unique_lock<std::mutex> g(lock_);
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        if (mode_ == ClockMode::Timer) {
            next += length_();
            changed_.wait_until(g, next, [&] { return !running_; });
        } else {
            changed_.wait(g, [&] { return !running_ || requested_ > completed_; });
        }
        if (!running_) return;
        g.unlock();
        period_();
        g.lock();
        ++completed_;
        changed_.notify_all();
    }
}

}  // namespace tg::simdevice
