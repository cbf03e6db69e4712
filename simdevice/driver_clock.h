// The device's driver thread. Between start and stop it runs `period` once per buffer period:
// in real time (Timer) or when a test steps it (Manual). `period` runs on this thread only.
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

    DriverClock(ClockMode mode, Period period, PeriodLength length);
    ~DriverClock();
    DriverClock(const DriverClock&) = delete;
    DriverClock& operator=(const DriverClock&) = delete;

    void start();  // the first period follows one period length after (Timer) or a step
    void stop();   // waits for a period in progress; pending steps are dropped
    // Manual mode: runs `periods` periods on the driver thread and waits for them. Returns
    // how many ran (fewer when stopped meanwhile), or -1 if not running or not manual.
    int step(int periods);

private:
    void run();

    const ClockMode mode_;
    const Period period_;
    const PeriodLength length_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool running_ = false;
    long long requested_ = 0;  // periods asked for by step, over this run
    long long completed_ = 0;
    std::thread thread_;
};

}  // namespace tg::simdevice
