// The flat ASIO host layer over the current driver.
#include "host/asio_host.h"

#include <atomic>
#include <cstring>

namespace tg {
namespace {
// Read by the buffer switch (ASIOOutputReady, ASIOGetSamplePosition) on the driver's thread;
// changed only while the driver is not streaming.
std::atomic<IASIO*> current{nullptr};
}  // namespace

IASIO* currentDriver() { return current.load(std::memory_order_acquire); }
void setCurrentDriver(IASIO* driver) { current.store(driver, std::memory_order_release); }

ASIOError ASIOInit(ASIODriverInfo* info) {
    IASIO* d = currentDriver();
    if (!d) {
        std::memset(info->name, 0, sizeof info->name);
        std::strcpy(info->errorMessage, "No ASIO Driver Found");
        return ASE_NotPresent;
    }
    std::memset(info->name, 0, sizeof info->name);
    std::memset(info->errorMessage, 0, sizeof info->errorMessage);
    if (!d->init(info->sysRef)) {
        d->getErrorMessage(info->errorMessage);
        info->errorMessage[sizeof info->errorMessage - 1] = 0;
        setCurrentDriver(nullptr);  // a driver that refuses is no longer current
        return ASE_NotPresent;
    }
    info->driverVersion = d->getDriverVersion();
    d->getDriverName(info->name);
    info->name[sizeof info->name - 1] = 0;
    return ASE_OK;
}

ASIOError ASIOGetChannels(int32_t* numInputChannels, int32_t* numOutputChannels) {
    IASIO* d = currentDriver();
    if (!d) {
        *numInputChannels = *numOutputChannels = 0;
        return ASE_NotPresent;
    }
    return d->getChannels(numInputChannels, numOutputChannels);
}

ASIOError ASIOGetBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize,
                            int32_t* granularity) {
    IASIO* d = currentDriver();
    if (!d) {
        *minSize = *maxSize = *preferredSize = *granularity = 0;
        return ASE_NotPresent;
    }
    return d->getBufferSize(minSize, maxSize, preferredSize, granularity);
}

ASIOError ASIOGetSampleRate(ASIOSampleRate* rate) {
    IASIO* d = currentDriver();
    if (!d) return ASE_NotPresent;
    return d->getSampleRate(rate);
}

ASIOError ASIOSetSampleRate(ASIOSampleRate rate) {
    IASIO* d = currentDriver();
    if (!d) return ASE_NotPresent;
    return d->setSampleRate(rate);
}

ASIOError ASIOOutputReady() {
    IASIO* d = currentDriver();
    if (!d) return ASE_NotPresent;
    return d->outputReady();
}

ASIOError ASIOCreateBuffers(ASIOBufferInfo* infos, int32_t numChannels, int32_t bufferSize,
                            ASIOCallbacks* callbacks) {
    IASIO* d = currentDriver();
    if (!d) {
        for (int32_t i = 0; i < numChannels; ++i) infos[i].buffers[0] = infos[i].buffers[1] = nullptr;
        return ASE_NotPresent;
    }
    return d->createBuffers(infos, numChannels, bufferSize, callbacks);
}

ASIOError ASIOGetChannelInfo(ASIOChannelInfo* info) {
    IASIO* d = currentDriver();
    if (!d) {
        info->channelGroup = -1;
        info->type = 0;
        std::memset(info->name, 0, sizeof info->name);
        std::strcpy(info->name, "None");
        return ASE_NotPresent;
    }
    return d->getChannelInfo(info);
}

ASIOError ASIOGetLatencies(int32_t* inputLatency, int32_t* outputLatency) {
    IASIO* d = currentDriver();
    if (!d) {
        *inputLatency = *outputLatency = 0;
        return ASE_NotPresent;
    }
    return d->getLatencies(inputLatency, outputLatency);
}

ASIOError ASIOStart() {
    IASIO* d = currentDriver();
    return d ? d->start() : ASE_NotPresent;
}

ASIOError ASIOStop() {
    IASIO* d = currentDriver();
    return d ? d->stop() : ASE_NotPresent;
}

ASIOError ASIODisposeBuffers() {
    IASIO* d = currentDriver();
    return d ? d->disposeBuffers() : ASE_NotPresent;
}

ASIOError ASIOGetSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp) {
    IASIO* d = currentDriver();
    if (!d) {
        *sPos = ASIOSamples{0, 0};
        *tStamp = ASIOTimeStamp{0, 0};
        return ASE_NotPresent;
    }
    return d->getSamplePosition(sPos, tStamp);
}

ASIOError ASIOControlPanel() {
    IASIO* d = currentDriver();
    return d ? d->controlPanel() : ASE_NotPresent;
}

}  // namespace tg
