// The A-frequency weighting of IEC 61672-1: the analogue curve from its four pole frequencies,
// normalised to 0 dB at 1 kHz. Applied to spectra bin by bin (each bin's power times the
// weighting's squared magnitude at its frequency), so no digital filter approximates it.
#pragma once

namespace analysis {

// The weighting's magnitude at frequency f (Hz), as a factor: 1 at 1 kHz.
double aWeightingGain(double f);

// The same in dB: about -19.1 at 100 Hz, +1.3 at 2.5 kHz, -9.3 at 20 kHz.
double aWeightingDb(double f);

}  // namespace analysis
