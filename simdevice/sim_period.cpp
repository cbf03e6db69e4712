// The device's period and what it does inside the host's switch: the scheduled messages and
// changes, the switch itself, and the misbehaviours that act from inside outputReady.
#include <chrono>

#include "simdevice/asio_values.h"
#include "simdevice/selector_names.h"
#include "simdevice/sim_device.h"

namespace tg::simdevice {
namespace {
thread_local int switchDepth = 0;  // host switches in progress on this thread
}  // namespace

ASIOError SimDevice::outputReady() {
    log_->record(Method::outputReady);
    if (config_.fails(Method::outputReady)) return fail(Method::outputReady);
    if (switchDepth == 1 && clock_.onDriverThread()) misbehaveInSwitch();
    return config_.outputReady ? ASE_OK : ASE_NotPresent;
}

void SimDevice::misbehaveInSwitch() {
    const int64_t n = period_;
    const auto acts = [n](int64_t from) { return from >= 0 && n >= from; };
    const int index = index_;
    if (acts(config_.reenterFrom)) switchHost(index);
    if (acts(config_.twoThreadsFrom))
        second_->run([this, index] { switchHost(index); }, std::chrono::seconds(1));
    if (acts(config_.blockUntilStopFrom)) clock_.hold(DriverClock::Hold::UntilStop);
    if (acts(config_.stuckFrom)) clock_.hold(DriverClock::Hold::UntilRelease);
}

int32_t SimDevice::message(int32_t selector, int32_t value) {
    if (!callbacks_ || !callbacks_->asioMessage) return 0;
    log_->record(Method::asioMessage);
    return callbacks_->asioMessage(selector, value, nullptr, nullptr);
}

void SimDevice::sendScheduled(int64_t n) {
    const std::string at = "@" + std::to_string(n);
    if (config_.latencyChange.period == n) {
        inputLatency_ = config_.latencyChange.input;
        outputLatency_ = config_.latencyChange.output;
    }
    if (config_.rateChange.period == n) {
        const double rate = config_.rateChange.rate;
        rate_ = rate;
        reportedRate_ = rate;
        if (callbacks_ && callbacks_->sampleRateDidChange) {
            log_->record(Method::sampleRateDidChange);
            callbacks_->sampleRateDidChange(rate);
            log_->recordSent("sampleRateDidChange(" + numberText(rate) + ")" + at);
        }
    }
    for (const ScheduledMessage& m : config_.messages) {
        if (m.period != n) continue;
        const int32_t answer = message(m.selector, m.value);
        log_->recordSent(selectorName(m.selector) + "(" + std::to_string(m.value) +
                         ")=" + std::to_string(answer) + at);
    }
}

void SimDevice::switchHost(int index) {
    if (!callbacks_) return;
    ++switchDepth;
    if (!useTimeInfo_) {
        log_->record(Method::bufferSwitch);
        callbacks_->bufferSwitch(index, 1);
    } else {
        const int64_t position = position_.load();
        ASIOTime time{};
        time.timeInfo.speed = 1.0;
        time.timeInfo.samplePosition = splitSamples(position);
        time.timeInfo.systemTime =
            splitSamples(static_cast<int64_t>(1e9 * double(position) / currentRate()));
        time.timeInfo.sampleRate = currentRate();
        time.timeInfo.flags = kSystemTimeValid | kSamplePositionValid | kSampleRateValid;
        log_->record(Method::bufferSwitchTimeInfo);
        callbacks_->bufferSwitchTimeInfo(&time, index, 1);
    }
    --switchDepth;
}

void SimDevice::runPeriod() {
    std::lock_guard<std::mutex> g(periodLock_);
    runPeriodLocked();
}

void SimDevice::runPeriodLocked() {
    const int index = index_;
    sendScheduled(period_);
    std::vector<ChannelBuffer>& buffers = store_.live();
    loopback_.fillInputs(buffers, index, position_.load());
    const auto begin = std::chrono::steady_clock::now();
    switchHost(index);
    const auto end = std::chrono::steady_clock::now();
    std::vector<OutputHalf> outputs;
    if (config_.timing) {
        const int64_t floorNs = floor_.run(buffers, index);
        const int64_t contendedNs = contended_.run(buffers, index);
        log_->addTiming(std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count(),
                        floorNs, contendedNs);
    } else {
        for (const auto& b : buffers)
            if (!b.isInput)
                outputs.push_back(
                    {b.channel, std::vector<uint8_t>(b.half(index), b.half(index) + b.span())});
    }
    log_->addPeriod(std::move(outputs));
    loopback_.takeOutputs(buffers, index);
    position_ += bufferSize_;
    index_ = index ^ 1;
    ++period_;
}

}  // namespace tg::simdevice
