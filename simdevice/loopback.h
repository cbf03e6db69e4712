// What the device's inputs carry.
//
// Loopback (delay L > 0 frames): input k carries output k delayed by L frames, as the host
// counts them: the frame that the host wrote at frame f of its output stream arrives at frame
// f + L of its input stream (both counted from the first switch after start; the input stream
// starts with L frames of zeros). The default L is one period, so the output half of switch n
// comes back in the input half of switch n + 1. An L below the period acts as one period (a
// period's input is handed over before the host writes that period's output). Samples move
// frame by frame: when the widths differ, an input sample takes the first bytes of the output
// sample and is zero-padded. An input without an output of the same number in the buffer list
// carries zeros.
//
// Test pattern (L = 0): byte b of an input channel's stream, counted from the first switch
// after start (byte i of the half at sample position s is b = s * sampleBytes + i), is
// patternByte(channel, b).
//
// Analog model: inputs whose pair has analog settings, or that a neighbour's crosstalk reaches,
// carry the model's signal instead of the bytes (analog_model.h); the others stay as above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "host/asio_abi.h"
#include "simdevice/analog_model.h"
#include "simdevice/analog_settings.h"
#include "simdevice/channel_buffers.h"

namespace tg::simdevice {

inline uint8_t patternByte(int32_t channel, int64_t offset) {
    return static_cast<uint8_t>(offset * 7 + (channel + 1) * 37);
}

class Loopback {
public:
    // Links the input entries of `buffers` (`types`: each entry's sample type) to the output
    // entries of the same channel number and empties the delay lines. `delay` 0 selects the
    // test pattern; -1 means one period.
    void configure(const std::vector<ChannelBuffer>& buffers,
                   const std::vector<ASIOSampleType>& types, int32_t delay, int32_t frames,
                   const AnalogSettings& analog);
    // Back to the state of a fresh start at `rate`: every delay line L frames of zeros.
    void restart(const std::vector<ChannelBuffer>& buffers, double rate);
    // Before the host's switch: fill the input halves `index` for the frames starting at
    // sample position `position`.
    void fillInputs(std::vector<ChannelBuffer>& buffers, int index, int64_t position);
    // After the switch: take what the host left in the output halves `index`.
    void takeOutputs(const std::vector<ChannelBuffer>& buffers, int index);

private:
    struct Line {
        size_t input;               // entry of the input
        long source;                // entry of the output, or -1
        std::deque<uint8_t> bytes;  // delayed output frames, in the output's width
    };
    void fillDelayed(Line& line, std::vector<ChannelBuffer>& buffers, int index);

    int32_t delay_ = 0;
    std::vector<Line> lines_;  // the inputs that the model leaves alone
    AnalogModel model_;
};

}  // namespace tg::simdevice
