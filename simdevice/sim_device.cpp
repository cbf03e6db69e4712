#include "simdevice/sim_device.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "simdevice/asio_values.h"
#include "simdevice/device_tracker.h"
#include "simdevice/sample_width.h"

namespace tg::simdevice {
namespace {

constexpr int32_t kNoInterface = static_cast<int32_t>(0x80004002u);
constexpr Guid kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

std::string entryText(ASIOBool isInput, int32_t channel) {
    return (isInput ? "i" : "o") + std::to_string(channel);
}

}  // namespace

SimDevice::SimDevice(const Guid& clsid, std::string name, Config config)
    : clsid_(clsid),
      name_(std::move(name)),
      config_(std::move(config)),
      rate_(config_.sampleRate),
      reportedRate_(config_.sampleRate),
      inputLatency_(config_.inputLatency),
      outputLatency_(config_.outputLatency),
      second_(config_.twoThreadsFrom >= 0 ? std::make_unique<SecondThread>() : nullptr),
      clock_(
          config_.clock, [this] { runPeriod(); },
          [this] {
              return std::chrono::nanoseconds(
                  static_cast<int64_t>(1e9 * bufferSize_ / currentRate()));
          }) {
    trackCreated(this);
}

SimDevice::~SimDevice() {
    clock_.shutDown();
    second_.reset();
    store_.check();
    trackDestroyed(this);
    log_->markDestroyed();
}

int32_t SimDevice::QueryInterface(const Guid& iid, void** object) {
    if (!object) return kNoInterface;
    if (iid == kIUnknown || iid == clsid_) {
        AddRef();
        *object = static_cast<IASIO*>(this);
        return 0;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32_t SimDevice::AddRef() {
    return ++refs_;
}

uint32_t SimDevice::Release() {
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
}

bool SimDevice::tryAddRef() {
    uint32_t n = refs_.load();
    while (n != 0)
        if (refs_.compare_exchange_weak(n, n + 1)) return true;
    return false;
}

ASIOError SimDevice::fail(Method method) {
    std::lock_guard<std::mutex> g(errorLock_);
    errorMessage_ = std::string("simulated fault: ") + methodName(method);
    return ASE_HWMalfunction;
}

ASIOBool SimDevice::init(void*) {
    log_->record(Method::init);
    if (config_.fails(Method::init)) {
        fail(Method::init);
        return 0;
    }
    return 1;
}

void SimDevice::getDriverName(char* name) {
    log_->record(Method::getDriverName);
    std::snprintf(name, 32, "%s", name_.c_str());
}

int32_t SimDevice::getDriverVersion() {
    log_->record(Method::getDriverVersion);
    return 1;
}

void SimDevice::getErrorMessage(char* string) {
    log_->record(Method::getErrorMessage);
    std::lock_guard<std::mutex> g(errorLock_);
    std::snprintf(string, 124, "%s", errorMessage_.c_str());
}

ASIOError SimDevice::hung(Method method) {
    std::lock_guard<std::mutex> g(errorLock_);
    errorMessage_ = std::string(methodName(method)) + ": the driver thread is stuck in a switch";
    return ASE_HWMalfunction;
}

bool SimDevice::lockPeriod(std::unique_lock<std::mutex>& lock) {
    lock = std::unique_lock<std::mutex>(periodLock_, std::try_to_lock);
    while (!lock.owns_lock()) {
        if (clock_.held()) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        lock.try_lock();
    }
    return true;
}

ASIOError SimDevice::start() {
    log_->record(Method::start);
    if (config_.fails(Method::start)) return fail(Method::start);
    if (started_) return ASE_OK;
    std::unique_lock<std::mutex> period;
    if (!lockPeriod(period)) return hung(Method::start);
    const bool switchWithoutBuffers =
        config_.switchAfterFailedCreate && createFailed_ && callbacks_;
    if (!haveBuffers_ && !switchWithoutBuffers) return ASE_InvalidMode;
    started_ = true;
    index_ = 0;
    position_ = 0;
    loopback_.restart(store_.live(), currentRate());
    if (config_.switchInStart) runPeriodLocked();
    period.unlock();
    clock_.start();
    return ASE_OK;
}

ASIOError SimDevice::stop() {
    log_->record(Method::stop);
    if (config_.fails(Method::stop)) return fail(Method::stop);
    if (config_.ignoreStop)
        clock_.noteStop();
    else
        clock_.stop();
    started_ = false;
    return ASE_OK;
}

ASIOError SimDevice::getChannels(int32_t* numInputChannels, int32_t* numOutputChannels) {
    log_->record(Method::getChannels);
    if (config_.fails(Method::getChannels)) return fail(Method::getChannels);
    *numInputChannels = config_.inputs;
    *numOutputChannels = config_.outputs;
    return ASE_OK;
}

ASIOError SimDevice::getLatencies(int32_t* inputLatency, int32_t* outputLatency) {
    log_->record(Method::getLatencies);
    if (config_.fails(Method::getLatencies)) return fail(Method::getLatencies);
    if (config_.latenciesUntilStart && !started_) {
        *inputLatency = config_.inputLatencyUntilStart;
        *outputLatency = config_.outputLatencyUntilStart;
        return ASE_OK;
    }
    *inputLatency = inputLatency_.load();
    *outputLatency = outputLatency_.load();
    return ASE_OK;
}

ASIOError SimDevice::getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize,
                                   int32_t* granularity) {
    log_->record(Method::getBufferSize);
    if (config_.fails(Method::getBufferSize)) return fail(Method::getBufferSize);
    *minSize = config_.bufferMin;
    *maxSize = config_.bufferMax;
    *preferredSize = config_.bufferPreferred;
    *granularity = config_.granularity;
    return ASE_OK;
}

ASIOError SimDevice::canSampleRate(ASIOSampleRate sampleRate) {
    log_->record(Method::canSampleRate, numberText(sampleRate));
    if (config_.fails(Method::canSampleRate)) return fail(Method::canSampleRate);
    return config_.supportsRate(sampleRate) ? ASE_OK : ASE_NoClock;
}

ASIOError SimDevice::getSampleRate(ASIOSampleRate* sampleRate) {
    log_->record(Method::getSampleRate);
    if (config_.fails(Method::getSampleRate)) return fail(Method::getSampleRate);
    *sampleRate = reportedRate_.load();
    return ASE_OK;
}

ASIOError SimDevice::setSampleRate(ASIOSampleRate sampleRate) {
    log_->record(Method::setSampleRate, numberText(sampleRate));
    if (config_.fails(Method::setSampleRate)) return fail(Method::setSampleRate);
    if (!config_.supportsRate(sampleRate)) return ASE_NoClock;
    rate_ = sampleRate;
    reportedRate_ = sampleRate + config_.rateReadBack;
    return ASE_OK;
}

ASIOError SimDevice::getClockSources(ASIOClockSource* clocks, int32_t* numSources) {
    log_->record(Method::getClockSources);
    if (config_.fails(Method::getClockSources)) return fail(Method::getClockSources);
    if (!clocks || !numSources) return ASE_InvalidParameter;
    if (*numSources >= 1) {
        std::memset(clocks, 0, sizeof *clocks);
        clocks->associatedChannel = -1;
        clocks->associatedGroup = -1;
        clocks->isCurrentSource = 1;
        std::snprintf(clocks->name, sizeof clocks->name, "Internal");
    }
    *numSources = 1;
    return ASE_OK;
}

ASIOError SimDevice::setClockSource(int32_t reference) {
    log_->record(Method::setClockSource, std::to_string(reference));
    if (config_.fails(Method::setClockSource)) return fail(Method::setClockSource);
    return reference == 0 ? ASE_OK : ASE_InvalidParameter;
}

ASIOError SimDevice::getSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp) {
    log_->record(Method::getSamplePosition);
    if (config_.fails(Method::getSamplePosition)) return fail(Method::getSamplePosition);
    const int64_t position = position_.load();
    *sPos = splitSamples(position);
    *tStamp = splitSamples(static_cast<int64_t>(1e9 * double(position) / currentRate()));
    return ASE_OK;
}

ASIOError SimDevice::getChannelInfo(ASIOChannelInfo* info) {
    log_->record(Method::getChannelInfo, entryText(info->isInput, info->channel));
    if (channelInfoCalls_ >= 0 && config_.failChannelInfoCalls.count(channelInfoCalls_++))
        return fail(Method::getChannelInfo);
    if (config_.fails(Method::getChannelInfo)) return fail(Method::getChannelInfo);
    const bool input = info->isInput != 0;
    if (info->channel < 0 || info->channel >= (input ? config_.inputs : config_.outputs))
        return ASE_InvalidParameter;
    info->isActive = 0;
    for (const auto& b : store_.live())
        if (b.isInput == input && b.channel == info->channel) info->isActive = 1;
    info->channelGroup = 0;
    info->type = config_.typeOf(input, info->channel, createBuffersCalls_);
    std::snprintf(info->name, sizeof info->name, "%s %d", input ? "Input" : "Output",
                  static_cast<int>(info->channel + 1));
    return ASE_OK;
}

ASIOError SimDevice::validateBufferList(const ASIOBufferInfo* infos, int32_t count,
                                        int32_t bufferSize) const {
    if (count < 0 || (count > 0 && !infos)) return ASE_InvalidParameter;
    if (bufferSize < config_.bufferMin || bufferSize > config_.bufferMax)
        return ASE_InvalidParameter;
    for (int32_t i = 0; i < count; ++i) {
        const bool input = infos[i].isInput != 0;
        const int32_t n = infos[i].channelNum;
        if (n < 0 || n >= (input ? config_.inputs : config_.outputs)) return ASE_InvalidParameter;
        for (int32_t j = 0; j < i; ++j)
            if ((infos[j].isInput != 0) == input && infos[j].channelNum == n)
                return ASE_InvalidParameter;
    }
    return ASE_OK;
}

bool SimDevice::askTimeInfo(ASIOCallbacks* callbacks) {
    if (!config_.timeInfo || !callbacks->asioMessage || !callbacks->bufferSwitchTimeInfo)
        return false;
    return message(kAsioSelectorSupported, kAsioSupportsTimeInfo) == 1 &&
           message(kAsioSupportsTimeInfo, 0) == 1;
}

ASIOError SimDevice::createBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels,
                                   int32_t bufferSize, ASIOCallbacks* callbacks) {
    std::string detail;
    for (int32_t i = 0; bufferInfos && i < numChannels; ++i)
        detail += (i ? "," : "") + entryText(bufferInfos[i].isInput, bufferInfos[i].channelNum);
    log_->record(Method::createBuffers, detail + ";" + std::to_string(bufferSize));
    channelInfoCalls_ = 0;
    ++createBuffersCalls_;
    if (started_) return ASE_InvalidMode;
    std::unique_lock<std::mutex> period;
    if (!lockPeriod(period)) return hung(Method::createBuffers);
    dropBuffers();
    callbacks_ = callbacks;
    createFailed_ = true;
    useTimeInfo_ = false;
    const bool sizeValid = bufferSize >= config_.bufferMin && bufferSize <= config_.bufferMax;
    bufferSize_ = sizeValid ? bufferSize : config_.bufferPreferred;
    if (config_.fails(Method::createBuffers)) return fail(Method::createBuffers);
    if (!callbacks) return ASE_InvalidParameter;
    const ASIOError valid = validateBufferList(bufferInfos, numChannels, bufferSize);
    if (valid != ASE_OK) return valid;

    useTimeInfo_ = askTimeInfo(callbacks);
    if (config_.switchInCreateBuffers) switchHost(0);
    std::vector<ASIOSampleType> types;
    for (int32_t i = 0; i < numChannels; ++i) {
        const bool input = bufferInfos[i].isInput != 0;
        const int32_t n = bufferInfos[i].channelNum;
        types.push_back(config_.typeOf(input, n, createBuffersCalls_));
        ChannelBuffer& b = store_.add(input, n, sampleWidth(types.back()), bufferSize);
        bufferInfos[i].buffers[0] = b.half(0);
        bufferInfos[i].buffers[1] = b.half(1);
    }
    loopback_.configure(store_.live(), types, config_.loopback, bufferSize, config_.analog);
    if (config_.timing) {
        floor_.configure(store_.live());
        contended_.configure(store_.live());
    }
    createFailed_ = false;
    haveBuffers_ = true;
    if (config_.switchInCreateBuffersFilled) switchHost(0);
    return ASE_OK;
}

ASIOError SimDevice::disposeBuffers() {
    log_->record(Method::disposeBuffers);
    if (config_.fails(Method::disposeBuffers)) return fail(Method::disposeBuffers);
    if (started_ || !haveBuffers_) return ASE_InvalidMode;
    std::unique_lock<std::mutex> period;
    if (!lockPeriod(period)) return hung(Method::disposeBuffers);
    dropBuffers();
    if (!config_.ignoreStop) callbacks_ = nullptr;  // a driver that ignores stop keeps them
    return ASE_OK;
}

void SimDevice::dropBuffers() {
    store_.disposeAll();
    haveBuffers_ = false;
    loopback_.configure(store_.live(), {}, config_.loopback, bufferSize_, config_.analog);
}

ASIOError SimDevice::controlPanel() {
    log_->record(Method::controlPanel);
    if (config_.fails(Method::controlPanel)) return fail(Method::controlPanel);
    return ASE_OK;
}

ASIOError SimDevice::future(int32_t selector, void*) {
    log_->record(Method::future, std::to_string(selector));
    return ASE_InvalidParameter;
}

int SimDevice::step(int periods) {
    return clock_.step(periods);
}

}  // namespace tg::simdevice
