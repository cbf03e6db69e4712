// The JSON report (its schema is in docs/usage.md): the settings, the driver and the card, the
// stimulus, every pair's figures and, with limits, each check.
#pragma once

#include <nlohmann/json.hpp>

#include "analysis/limits.h"
#include "analysis/measurement.h"
#include "analysis/report.h"

namespace analysis {

constexpr int kReportFormatVersion = 1;

// The figures of one pair as the report holds them (the Python module gives the same keys).
nlohmann::json pairJson(const PairFigures& pair, const std::vector<std::string>& labels, size_t index);

// limits may be null (no limits file).
nlohmann::json reportJson(const Measurement& m, const RunInfo& run, const LimitsResult* limits);

}  // namespace analysis
