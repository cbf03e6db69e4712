// The HTML report: one self-contained page (inline CSS and SVG, no script, nothing fetched)
// with the run's settings, a summary of every pair's figures (pass/fail where limits apply),
// the limit checks, per pair the frequency response, the 1 kHz spectrum with its harmonics
// marked (those that stand out of the noise) and the noise spectrum, and the crosstalk matrix. A print stylesheet (@media print)
// gives black on white with each plot kept on one page.
#pragma once

#include <string>

#include "analysis/limits.h"
#include "analysis/measurement.h"
#include "analysis/report.h"

namespace analysis {

// limits may be null.
std::string reportHtml(const Measurement& m, const RunInfo& run, const LimitsResult* limits);

}  // namespace analysis
