// A driver thread held inside the host's switch (in outputReady, after the inputs were taken
// and before the ports move on) until the test lets it go.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "rogue_driver.h"

namespace tg::test {

// A one-shot gate between two threads.
class Latch {
public:
    void open() {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// The driver's thread blocks inside outputReady until `release` opens.
class StuckSwitch {
public:
    StuckSwitch(RogueDriver& driver, Latch& release, int32_t index = 0) : driver_(driver) {
        driver.inOutputReady = [&] {
            inside_.open();
            release.wait();
        };
        thread_ = std::thread([this, index] { driver_.switchNow(index); });
        inside_.wait();
    }
    ~StuckSwitch() {
        thread_.join();
        driver_.inOutputReady = nullptr;
    }

private:
    RogueDriver& driver_;
    Latch inside_;
    std::thread thread_;
};

}  // namespace tg::test
