// Frequency response from a multitone block: each tone's bin in what came back over its bin in
// what was played (the block is coherent and the device in steady state), in dB relative to
// the tone nearest 1 kHz; and where the response crosses a level below it.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/measurement.h"

namespace analysis {

std::vector<ResponsePoint> frequencyResponse(const double* played, const double* received, size_t n,
                                             double rate, const std::vector<double>& tones);

// The frequency, searching from the point nearest 1 kHz downwards (upwards: false) for the
// first point below `db`, interpolated on log frequency between it and the point before it;
// none when no point lies below.
std::optional<double> crossing(const std::vector<ResponsePoint>& response, double db, bool downwards);

}  // namespace analysis
