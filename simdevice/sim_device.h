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
//   as the host passed them); it is not a period. createBuffersFilled: the same once the
//   halves are in the host's entries, just before createBuffers returns. EarlySwitch start:
//   the first period runs on the thread that calls start, before start returns.
// - Periods are numbered from 0 over the device's life. At the start of period N, before it
//   fills the inputs: LatenciesAfter N changes the latencies, RateAfter N changes the rate and
//   calls sampleRateDidChange, then each Messages entry for N is sent in the order given.
// - Misbehave acts from inside outputReady, when the host calls it from its switch of a period
//   on the driver thread (OutputReady 1): reenter calls the host's switch again (same index)
//   on the same thread; twoThreads has the device's second thread call it (same index) and
//   waits up to 1 s for that call to return; blockUntilStop holds the driver thread until stop
//   is called; stuck holds it until the test releases it (unblock) or the device is destroyed,
//   and stop then returns without waiting for it. While a period is held that way,
//   createBuffers, disposeBuffers and start fail with ASE_HWMalfunction. With several
//   misbehaviours they act in that order.
// - ignoreStop: stop returns ASE_OK and the driver thread goes on switching the host (the
//   manual clock can still be stepped) until the device is destroyed; disposeBuffers returns
//   ASE_OK and the periods go on switching without touching the halves themselves.
// - Buffers disposed of (disposeBuffers, or replaced by createBuffers) stay allocated
//   (buffer_store.h), so nothing the host does with their old pointers harms the device.
// - Timing 1 (switch_timing.h): each period records the time of the host's switch and of two
//   copy-and-clear floors on the same halves right after it, the fresh one and then the
//   contended one (the log keeps all three), and no output bytes.
// - OutputTypesAfter/InputTypesAfter N: createBuffers call N + 1 and later create halves of
//   the new types' widths, and getChannelInfo reports those types once that call was made.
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
#include "simdevice/buffer_store.h"
#include "simdevice/device_log.h"
#include "simdevice/driver_clock.h"
#include "simdevice/loopback.h"
#include "simdevice/second_thread.h"
#include "simdevice/sim_config.h"
#include "simdevice/switch_timing.h"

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

    // Test control. Manual clock: runs `periods` periods on the driver thread and waits,
    // until a period is held; returns how many ran, -1 when not started or not manual.
    int step(int periods);
    bool unblock() { return clock_.release(); }  // releases a held period; false if none
    bool blocked() { return clock_.held(); }     // a period is held
    void checkMemory() { store_.check(); }       // into the log's damage counts
    // Timing: one round of the host's work on the contended floor's rings (switch_timing.h),
    // from the caller's thread; the bytes written.
    int64_t contend() { return contended_.contend(); }
    const std::shared_ptr<DeviceLog>& log() const { return log_; }

private:
    ~SimDevice();
    ASIOError fail(Method method);
    ASIOError hung(Method method);  // a period is held: ASE_HWMalfunction
    ASIOError validateBufferList(const ASIOBufferInfo* infos, int32_t count,
                                 int32_t bufferSize) const;
    bool askTimeInfo(ASIOCallbacks* callbacks);
    int32_t message(int32_t selector, int32_t value);
    // Locks out the period, waiting for one in progress; false (not locked) while one is held.
    bool lockPeriod(std::unique_lock<std::mutex>& lock);
    void dropBuffers();
    void switchHost(int index);
    void runPeriod();
    void runPeriodLocked();
    void sendScheduled(int64_t period);
    void misbehaveInSwitch();
    double currentRate() const { return rate_.load(); }

    std::atomic<uint32_t> refs_{1};
    const Guid clsid_;
    const std::string name_;
    const Config config_;
    const std::shared_ptr<DeviceLog> log_ = std::make_shared<DeviceLog>();
    std::mutex errorLock_;  // faults of periodic methods fail on the driver thread
    std::string errorMessage_;
    std::atomic<double> rate_;
    std::atomic<double> reportedRate_;
    std::atomic<int32_t> inputLatency_, outputLatency_;

    // Changed only while no period runs (the period lock, see lockPeriod).
    std::mutex periodLock_;
    ASIOCallbacks* callbacks_ = nullptr;  // from the latest createBuffers, failed or not
    bool createFailed_ = false;
    bool useTimeInfo_ = false;
    int32_t bufferSize_ = 0;
    BufferStore store_{log_};
    bool haveBuffers_ = false;
    Loopback loopback_;
    CopyFloor floor_;            // Timing only
    ContendedFloor contended_;  // Timing only

    bool started_ = false;
    int32_t channelInfoCalls_ = -1;  // since the latest createBuffers; -1 before any
    int32_t createBuffersCalls_ = 0;

    // Touched by the period (the driver thread, or start's thread before the driver thread
    // runs); the position is also read by getSamplePosition.
    int index_ = 0;
    int64_t period_ = 0;  // the number of the period in progress, or of the next one
    std::atomic<int64_t> position_{0};
    std::unique_ptr<SecondThread> second_;  // twoThreads only
    DriverClock clock_;                     // last: its thread ends before the rest goes
};

}  // namespace tg::simdevice
