#include "simdevice/driver_clock.h"

namespace tg::simdevice {
namespace {
thread_local const DriverClock* currentClock = nullptr;
}  // namespace

DriverClock::DriverClock(ClockMode mode, Period period, PeriodLength length)
    : mode_(mode), period_(std::move(period)), length_(std::move(length)) {}

DriverClock::~DriverClock() {
    shutDown();
}

void DriverClock::shutDown() {
    {
        std::lock_guard<std::mutex> g(lock_);
        destroying_ = true;
        running_ = false;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool DriverClock::start() {
    std::unique_lock<std::mutex> g(lock_);
    if (destroying_) return false;
    if (running_) {
        stopsAtStart_ = stops_;
        return true;
    }
    if (thread_.joinable()) {
        if (held_) return false;
        g.unlock();
        thread_.join();  // a thread that stop() left held, released since
        g.lock();
    }
    running_ = true;
    requested_ = completed_ = 0;
    stopsAtStart_ = stops_;
    thread_ = std::thread([this] { run(); });
    return true;
}

void DriverClock::stop() {
    std::unique_lock<std::mutex> g(lock_);
    ++stops_;
    if (!running_) return;
    running_ = false;  // from here on no period starts a hold
    changed_.notify_all();
    if (held_ && heldUntil_ == Hold::UntilRelease) return;
    g.unlock();
    thread_.join();
}

void DriverClock::noteStop() {
    {
        std::lock_guard<std::mutex> g(lock_);
        ++stops_;
    }
    changed_.notify_all();
}

int DriverClock::step(int periods) {
    std::unique_lock<std::mutex> g(lock_);
    if (!running_ || mode_ != ClockMode::Manual) return -1;
    const long long first = completed_ > requested_ ? completed_ : requested_;
    requested_ = first + periods;
    const long long target = requested_;
    changed_.notify_all();
    changed_.wait(g, [&] { return completed_ >= target || !running_ || held_; });
    const long long ran = (completed_ < target ? completed_ : target) - first;
    return static_cast<int>(ran > 0 ? ran : 0);
}

void DriverClock::hold(Hold until) {
    std::unique_lock<std::mutex> g(lock_);
    if (!running_ || (until == Hold::UntilStop && stops_ != stopsAtStart_)) return;
    const long long releases = releases_;
    held_ = true;
    heldUntil_ = until;
    changed_.notify_all();
    changed_.wait(g, [&] {
        if (releases_ != releases || destroying_) return true;
        return until == Hold::UntilStop && stops_ != stopsAtStart_;
    });
    held_ = false;
    changed_.notify_all();
}

bool DriverClock::release() {
    std::lock_guard<std::mutex> g(lock_);
    if (!held_) return false;
    ++releases_;
    changed_.notify_all();
    return true;
}

bool DriverClock::held() {
    std::lock_guard<std::mutex> g(lock_);
    return held_;
}

bool DriverClock::onDriverThread() const {
    return currentClock == this;
}

void DriverClock::run() {
    currentClock = this;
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
