#include "simdevice/second_thread.h"

namespace tg::simdevice {

SecondThread::SecondThread() : thread_([this] { loop(); }) {}

SecondThread::~SecondThread() {
    {
        std::lock_guard<std::mutex> g(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool SecondThread::run(std::function<void()> call, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> g(lock_);
    if (busy_) return false;
    call_ = std::move(call);
    busy_ = true;
    changed_.notify_all();
    changed_.wait_for(g, bound, [&] { return !busy_; });
    return true;
}

void SecondThread::loop() {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        changed_.wait(g, [&] { return ending_ || call_; });
        if (!call_) return;
        auto call = std::move(call_);
        call_ = nullptr;
        g.unlock();
        call();
        g.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace tg::simdevice
