// The analog model of the loopback: what a converter pair (output k wired back to input k) does
// to the signal, with settings per pair (analog_settings.h), so that a measurement of the
// device has an analytic truth. Values are fractions of full scale (sample_codec.h). For frame f
// of the host's output stream, with x_k the value that the host wrote on output k:
//
//   u_k = x_k + a2 x_k^2 + a3 x_k^3     a2 = 2 * 10^(Harmonic2 / 20), a3 = 4 * 10^(Harmonic3 / 20)
//   s_k = LP_k(HP_k(g_k u_k))           g_k = 10^(Gain / 20); Butterworth sections (butterworth.h)
//   v_m = s_m + sum over j = m - 1, m + 1 of c_j s_j     c_j = 10^(Crosstalk of pair j / 20)
//
// and input m carries, at frame f + L + ExtraDelay_m of its stream (L the loopback delay),
//   v_m + DcOffset_m + sigma_m n_m,         sigma_m = 10^(Noise_m / 20) / sqrt(2)
// rounded and clipped into input m's type; n_m is white Gaussian noise of unit variance, its
// own for each input, from a generator seeded with NoiseSeed and m at every start. The first
// L + ExtraDelay_m frames of an input stream carry the DC and the noise alone. Noise is in
// dBFS as AES17 defines it: relative to the RMS of a full-scale sine, 1 / sqrt(2).
//
// So a sine of amplitude A (x = A cos wt) has, before gain and filters, the fundamental
// A (1 + 3 a3 A^2 / 4), the 2nd harmonic a2 A^2 / 2 = 10^(Harmonic2 / 20) A^2 and the 3rd
// a3 A^3 / 4 = 10^(Harmonic3 / 20) A^3, and a DC of a2 A^2 / 2; each then has the gain and the
// filters' response at its own frequency. At full scale (A = 1) each harmonic is its setting
// below full scale; at A it is 20 log10(A) (2nd) or 40 log10(A) (3rd) dB lower relative to the
// fundamental. Crosstalk couples the neighbour's filtered signal flatly, before DC and noise:
// input m carries c_j times what input j carries of output j's signal, at every frequency.
//
// Inputs that no setting changes (their pair ideal, no neighbour leaking into them) are not
// modelled: they keep the byte loopback (loopback.h). Modelled inputs convert by value, so
// widths may differ; outputs of a type without a value layout (DSD) count as silent, and inputs
// of such a type are never modelled. The filters are designed for the rate at start.
//
// The period's work (fillInputs, takeOutputs) allocates nothing: the delay lines and filter
// states are sized by configure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/asio_abi.h"
#include "simdevice/analog_settings.h"
#include "simdevice/butterworth.h"
#include "simdevice/channel_buffers.h"
#include "simdevice/noise_source.h"

namespace tg::simdevice {

class AnalogModel {
public:
    // The inputs of `buffers` (types: each entry's sample type) that the settings change, for a
    // loopback of `delay` frames (at least one period; 0, the test pattern, models nothing).
    void configure(const std::vector<ChannelBuffer>& buffers,
                   const std::vector<ASIOSampleType>& types, const AnalogSettings& settings,
                   int32_t delay);
    bool models(size_t entry) const;
    // Back to the state of a fresh start at `rate`: filters designed for it and at rest, delay
    // lines of zeros, noise generators reseeded.
    void restart(double rate);
    void fillInputs(std::vector<ChannelBuffer>& buffers, int index);
    void takeOutputs(const std::vector<ChannelBuffer>& buffers, int index);

private:
    struct Source {  // an output
        size_t entry;
        ASIOSampleType type;
        int32_t channel;
        AnalogPair pair;
        double a2, a3, gain, leak;
        Butterworth highPass, lowPass;
        double value = 0;  // s_k of the frame in progress
    };
    struct Input {
        size_t entry = 0;
        ASIOSampleType type = ASIOSTInt32LSB;
        int32_t channel = 0;
        long own = -1;               // the source of the same number, or -1
        std::vector<size_t> leaks;   // neighbouring sources that leak into it
        double dc = 0, sigma = 0;
        NoiseSource noise;
        std::vector<double> line;    // ring of L + ExtraDelay frames, always full after a take
        size_t head = 0, count = 0;
    };

    std::vector<Source> sources_;
    std::vector<Input> inputs_;
    uint64_t seed_ = 1;
};

}  // namespace tg::simdevice
