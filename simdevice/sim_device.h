// The simulated ASIO device: an IASIO object configured from its registry key (sim_config.h),
// reference counted, calling the host back from its own driver thread (driver_clock.h).
//
// Behaviour a test can rely on:
// - A failing operation (Faults) returns ASE_HWMalfunction; init returns 0.
// - createBuffers checks its arguments (callbacks present, bufferSize within min..max, every
//   channel number within its direction's count, no entry twice: ASE_InvalidParameter) and is
//   refused while started (ASE_InvalidMode); buffers created earlier are replaced. With
//   TimeInfo 1 it asks the host asioMessage(kAsioSelectorSupported, kAsioSupportsTimeInfo)
//   and then asioMessage(kAsioSupportsTimeInfo, 0); with both answers 1 it switches through
//   bufferSwitchTimeInfo, otherwise through bufferSwitch.
// - start without buffers is ASE_InvalidMode (unless EarlySwitch afterFailedCreate follows a
//   failed createBuffers: then it switches with an empty buffer list); start while started is
//   ASE_OK. disposeBuffers without buffers or while started is ASE_InvalidMode.
// - A period: fill the input halves (loopback.h), switch the host with doubleBufferIndex
//   0, 1, 0, ... from start and directProcess 1, record the output halves (device_log.h), take
//   them for loopback, advance the sample position by one buffer. During the switch of
//   period n after start the sample position is n * bufferSize; the time stamp is the
//   position's time at the current rate, in nanoseconds.
// - EarlySwitch createBuffers: one host switch (index 0) from inside createBuffers, after the
//   time-info question and before the halves are filled in the host's entries (which are still
//   as the host passed them); it is not a period. EarlySwitch start: the first period runs on
//   the thread that calls start, before start returns.
// - channelInfo:N fails the getChannelInfo call number N (from 0) since the latest
//   createBuffers call; before any createBuffers it never fails.
// - getChannelInfo: isActive 1 for channels in the buffer list, group 0, names "Output 1",
//   "Input 1"... (channel + 1). One clock source, "Internal". future: ASE_InvalidParameter.
// - getSampleRate reports the configured rate, and after a successful setSampleRate the rate
//   set plus RateReadBack. canSampleRate/setSampleRate accept SupportedRates only (ASE_NoClock).
// - getDriverName reports the registration name (up to 31 characters), version 1.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/asio_abi.h"
#include "simdevice/channel_buffers.h"
#include "simdevice/device_log.h"
#include "simdevice/driver_clock.h"
#include "simdevice/loopback.h"
#include "simdevice/sim_config.h"

namespace tg::simdevice {

class SimDevice final : public IASIO {
public:
    SimDevice(const Guid& clsid, std::string name, Config config);
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    int32_t TG_ASIO_STDCALL QueryInterface(const Guid& iid, void** object) override;
    uint32_t TG_ASIO_STDCALL AddRef() override;
    uint32_t TG_ASIO_STDCALL Release() override;
    bool tryAddRef();  // AddRef unless the last reference is already gone

    ASIOBool init(void* sysHandle) override;
    void getDriverName(char* name) override;
    int32_t getDriverVersion() override;
    void getErrorMessage(char* string) override;
    ASIOError start() override;
    ASIOError stop() override;
    ASIOError getChannels(int32_t* numInputChannels, int32_t* numOutputChannels) override;
    ASIOError getLatencies(int32_t* inputLatency, int32_t* outputLatency) override;
    ASIOError getBufferSize(int32_t* minSize, int32_t* maxSize, int32_t* preferredSize,
                            int32_t* granularity) override;
    ASIOError canSampleRate(ASIOSampleRate sampleRate) override;
    ASIOError getSampleRate(ASIOSampleRate* sampleRate) override;
    ASIOError setSampleRate(ASIOSampleRate sampleRate) override;
    ASIOError getClockSources(ASIOClockSource* clocks, int32_t* numSources) override;
    ASIOError setClockSource(int32_t reference) override;
    ASIOError getSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp) override;
    ASIOError getChannelInfo(ASIOChannelInfo* info) override;
    ASIOError createBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels, int32_t bufferSize,
                            ASIOCallbacks* callbacks) override;
    ASIOError disposeBuffers() override;
    ASIOError controlPanel() override;
    ASIOError future(int32_t selector, void* opt) override;
    ASIOError outputReady() override;

    // Test control. Manual clock: runs `periods` periods on the driver thread and waits;
    // returns how many ran, -1 when not started or not manual.
    int step(int periods);
    const std::shared_ptr<DeviceLog>& log() const { return log_; }

private:
    ~SimDevice();
    ASIOError fail(Method method);
    ASIOError validateBufferList(const ASIOBufferInfo* infos, int32_t count,
                                 int32_t bufferSize) const;
    bool askTimeInfo(ASIOCallbacks* callbacks) const;
    void dropBuffers();
    void switchHost(int index);
    void runPeriod();
    double currentRate() const { return rate_.load(); }

    std::atomic<uint32_t> refs_{1};
    const Guid clsid_;
    const std::string name_;
    const Config config_;
    const std::shared_ptr<DeviceLog> log_ = std::make_shared<DeviceLog>();
    std::mutex errorLock_;  // faults of periodic methods fail on the driver thread
    std::string errorMessage_;
    std::atomic<double> rate_;
    double reportedRate_;

    ASIOCallbacks* callbacks_ = nullptr;  // from the latest createBuffers, failed or not
    bool createFailed_ = false;
    bool useTimeInfo_ = false;
    bool started_ = false;
    int32_t bufferSize_ = 0;
    int32_t channelInfoCalls_ = -1;  // since the latest createBuffers; -1 before any
    std::vector<ChannelBuffer> buffers_;
    bool haveBuffers_ = false;
    Loopback loopback_;

    // Touched by the period only (the driver thread, or start's thread before the driver
    // thread runs); the position is also read by getSamplePosition.
    int index_ = 0;
    std::atomic<int64_t> position_{0};
    DriverClock clock_;
};

}  // namespace tg::simdevice
