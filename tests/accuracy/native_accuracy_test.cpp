// The accuracy table natively: each case's device, the core of the simulated device created
// through the simulated COM and stepped period by period, plays the measurement's plan on its
// outputs (Int32LSB) and captures its inputs; the analysis's figures must match the truth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accuracy_cases.h"
#include "analysis/measurement.h"
#include "analysis/plan.h"
#include "platform/sim/machine.h"
#include "simdevice/native_class.h"
#include "simdevice/sample_codec.h"

namespace {

using namespace tg;

// A host of the device's IASIO that plays the plan and captures every input: in the switch of
// period n, frames n * period ... of each output, and the input frames of that period, so
// capture frame 0 is the one captured in the switch in which output frame 0 went out.
struct PlanHost {
    static inline PlanHost* current = nullptr;
    const analysis::Plan& plan;
    std::vector<ASIOBufferInfo> entries;
    std::vector<ASIOSampleType> types;
    analysis::Capture capture;
    int64_t position = 0;

    explicit PlanHost(const analysis::Plan& p) : plan(p) { current = this; }
    ~PlanHost() { current = nullptr; }

    static void onSwitch(int32_t index, ASIOBool) { current->run(index); }
    static int32_t onMessage(int32_t, int32_t, void*, double*) { return 0; }
    static void onRate(ASIOSampleRate) {}

    void run(int index) {
        for (size_t e = 0; e < entries.size(); ++e) {
            const size_t pair = size_t(entries[e].channelNum);
            uint8_t* half = static_cast<uint8_t*>(entries[e].buffers[index]);
            const size_t width = 4;
            for (int32_t f = 0; f < accuracy::kPeriod; ++f) {
                const int64_t frame = position + f;
                if (entries[e].isInput) {
                    capture.inputs[pair].push_back(
                        simdevice::decodeSample(types[e], half + size_t(f) * sampleBytes(e)));
                } else {
                    const bool playing = frame < int64_t(plan.frames);
                    const double x = playing ? plan.outputs[pair][size_t(frame)] : 0;
                    simdevice::encodeSample(ASIOSTInt32LSB, x, half + size_t(f) * width);
                }
            }
        }
        position += accuracy::kPeriod;
    }
    size_t sampleBytes(size_t e) const {
        switch (types[e]) {
            case ASIOSTInt16LSB: return 2;
            case ASIOSTInt24LSB: return 3;
            case ASIOSTFloat64LSB: return 8;
            default: return 4;
        }
    }
};

class NativeAccuracy : public testing::TestWithParam<accuracy::Case> {};

TEST_P(NativeAccuracy, MeasuresTheAnalyticTruth) {
    const accuracy::Case& c = GetParam();
    analysis::PlanSettings settings;
    settings.rate = c.rate;
    settings.levelDbfs = c.levelDbfs;
    settings.pairs = accuracy::kPairs;
    const analysis::Plan plan = analysis::makePlan(settings);

    sim::reset();
    const std::string pairs = std::to_string(accuracy::kPairs);
    simdevice::Values values = {{"Clock", "manual"},
                                {"Outputs", pairs},
                                {"Inputs", pairs},
                                {"InputTypes", std::to_string(c.inputType)},
                                {"SampleRate", std::to_string(int(c.rate))},
                                {"BufferSizes", "64,2048,256,-1"}};
    values.insert(values.end(), c.settings.begin(), c.settings.end());
    const Guid clsid = simdevice::registerNative("Accuracy", values);
    os::coInitialize();
    IASIO* device = nullptr;
    ASSERT_EQ(os::coCreateInstance(clsid, clsid, reinterpret_cast<void**>(&device)), 0);

    PlanHost host(plan);
    host.capture.inputs.resize(accuracy::kPairs);
    host.capture.reportedLatencyFrames = 512;
    ASIOCallbacks callbacks{&PlanHost::onSwitch, &PlanHost::onRate, &PlanHost::onMessage, nullptr};
    for (int input = 0; input < 2; ++input)
        for (size_t k = 0; k < accuracy::kPairs; ++k) {
            host.entries.push_back({input, int32_t(k), {nullptr, nullptr}});
            host.types.push_back(input ? ASIOSampleType(c.inputType) : ASIOSTInt32LSB);
        }
    ASSERT_EQ(device->createBuffers(host.entries.data(), int32_t(host.entries.size()),
                                    accuracy::kPeriod, &callbacks),
              ASE_OK);
    ASSERT_EQ(device->start(), ASE_OK);
    const size_t frames = analysis::captureFrames(plan, 2048);
    const int periods = int((frames + accuracy::kPeriod - 1) / accuracy::kPeriod);
    ASSERT_EQ(simdevice::lastCreated()->step(periods), periods);
    device->stop();
    device->disposeBuffers();
    device->Release();

    accuracy::checkFigures(c, analysis::measure(plan, host.capture));
}

INSTANTIATE_TEST_SUITE_P(Cases, NativeAccuracy, testing::ValuesIn(accuracy::cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
