// A second thread of the device's driver, for a driver that calls the host's buffer switch from
// two threads at once: it runs one call at a time on request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tg::simdevice {

class SecondThread {
public:
    SecondThread();
    ~SecondThread();  // waits for a call in progress
    SecondThread(const SecondThread&) = delete;
    SecondThread& operator=(const SecondThread&) = delete;

    // Runs `call` on the second thread and waits until it has returned or `bound` has passed,
    // so that a host that makes the second call wait for the first cannot deadlock the two.
    // False (and `call` not run) while an earlier call is still running.
    bool run(std::function<void()> call, std::chrono::milliseconds bound);

private:
    void loop();

    std::mutex lock_;
    std::condition_variable changed_;
    std::function<void()> call_;
    bool busy_ = false;
    bool ending_ = false;
    std::thread thread_;
};

}  // namespace tg::simdevice
