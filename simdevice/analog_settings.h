// The settings of the analog model (analog_model.h), one list per registry value with an item
// per channel pair k (output k into input k) in channel order; the last item stands for the
// pairs after it, and a value that is absent leaves every pair ideal.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "simdevice/butterworth.h"

namespace tg::simdevice {

// The model of one channel pair. A level of -infinity (the item `none`) is no such
// imperfection.
struct AnalogPair {
    double gainDb = 0;                  // Gain
    FilterCorner highPass, lowPass;     // HighPass, LowPass
    double noiseDbfs = -INFINITY;       // Noise, dBFS RMS
    double harmonic2Db = -INFINITY;     // Harmonic2, dB at full scale
    double harmonic3Db = -INFINITY;     // Harmonic3
    double crosstalkDb = -INFINITY;     // Crosstalk, into inputs k - 1 and k + 1
    double dcOffset = 0;                // DcOffset, fraction of full scale
    int32_t extraDelay = 0;             // ExtraDelay, frames

    // Whether input k differs from a plain copy of output k (crosstalk changes the neighbours).
    bool changesItsInput() const {
        return gainDb != 0 || highPass.hz > 0 || lowPass.hz > 0 || std::isfinite(noiseDbfs) ||
               std::isfinite(harmonic2Db) || std::isfinite(harmonic3Db) || dcOffset != 0 ||
               extraDelay > 0;
    }
};

struct AnalogSettings {
    std::vector<double> gainDb, noiseDbfs, harmonic2Db, harmonic3Db, crosstalkDb, dcOffset;
    std::vector<FilterCorner> highPass, lowPass;
    std::vector<int32_t> extraDelay;
    uint64_t noiseSeed = 1;  // NoiseSeed

    AnalogPair pair(int32_t k) const {
        AnalogPair p;
        pick(gainDb, k, &p.gainDb);
        pick(highPass, k, &p.highPass);
        pick(lowPass, k, &p.lowPass);
        pick(noiseDbfs, k, &p.noiseDbfs);
        pick(harmonic2Db, k, &p.harmonic2Db);
        pick(harmonic3Db, k, &p.harmonic3Db);
        pick(crosstalkDb, k, &p.crosstalkDb);
        pick(dcOffset, k, &p.dcOffset);
        pick(extraDelay, k, &p.extraDelay);
        return p;
    }

private:
    template <class T>
    static void pick(const std::vector<T>& items, int32_t k, T* out) {
        if (!items.empty()) *out = items[std::min<size_t>(size_t(k), items.size() - 1)];
    }
};

}  // namespace tg::simdevice
