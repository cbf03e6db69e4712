// The device's driver thread. Between start and stop it runs `period` once per buffer period:
// in real time (Timer) or when a test steps it (Manual). `period` runs on this thread only.
//
// A period may hold the thread (hold()), as a driver that blocks inside the host's buffer
// switch: until stop() is called (UntilStop), or until release() or the clock's destruction
// (UntilRelease). stop() ends a hold UntilStop and waits for the period in progress, but it
// leaves a period held UntilRelease behind: that thread ends once released, and the clock
// cannot start again before.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "simdevice/sim_config.h"

namespace tg::simdevice {

class DriverClock {
public:
    using Period = std::function<void()>;
    using PeriodLength = std::function<std::chrono::nanoseconds()>;
    enum class Hold { UntilStop, UntilRelease };

    DriverClock(ClockMode mode, Period period, PeriodLength length);
    ~DriverClock();    // as shutDown
    void shutDown();   // releases a hold, waits for the thread; the clock never runs again
    DriverClock(const DriverClock&) = delete;
    DriverClock& operator=(const DriverClock&) = delete;

    // The first period follows one period length after (Timer) or a step. Started already:
    // a new run for holds UntilStop. False while a thread left held by stop() is still held.
    bool start();
    void stop();      // pending steps are dropped
    void noteStop();  // a stop() that the driver ignores: the thread goes on, holds end
    // Manual mode: runs `periods` periods on the driver thread and waits for them, or until a
    // period holds. Returns how many ran (fewer when stopped or held meanwhile), or -1 if not
    // running or not manual.
    int step(int periods);

    // On the driver thread, inside a period: waits as described above. Returns at once,
    // holding nothing, when stopped (or, for UntilStop, after a stop of this run).
    void hold(Hold until);
    bool release();  // ends the hold in place, of either kind; false when none
    bool held();
    bool onDriverThread() const;  // the caller is this clock's thread

private:
    void run();

    const ClockMode mode_;
    const Period period_;
    const PeriodLength length_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool running_ = false;
    bool destroying_ = false;
    long long requested_ = 0;  // periods asked for by step, over this run
    long long completed_ = 0;
    long long stops_ = 0;         // stop() and noteStop() calls, over the clock's life
    long long stopsAtStart_ = 0;  // stops_ when this run started
    long long releases_ = 0;
    bool held_ = false;
    Hold heldUntil_ = Hold::UntilStop;
    std::thread thread_;
};

}  // namespace tg::simdevice
