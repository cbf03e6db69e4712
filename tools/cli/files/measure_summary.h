// What `tonegate-cli measure` tells: a few lines per pair with its figures, the limits that
// failed, and the JSON and HTML reports written to their files.
#pragma once

#include <ostream>
#include <string>

#include "analysis/limits.h"
#include "analysis/measurement.h"
#include "analysis/report.h"

namespace cli {

void printMeasurement(std::ostream& out, const analysis::Measurement& m, const analysis::RunInfo& run,
                      const analysis::LimitsResult* limits);

// Writes text to path (replacing it); false with the reason in error.
bool writeTextFile(const std::string& path, const std::string& text, std::string& error);

// Whether writeTextFile could write path, tried without changing what is there (a file that
// was not there is not left behind); false with the reason in error.
bool canWriteTextFile(const std::string& path, std::string& error);

}  // namespace cli
