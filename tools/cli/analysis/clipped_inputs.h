// Which inputs of `tonegate-cli measure` clipped: a clipped input gives the true figures of a
// clipped signal (tens of dB of THD, a gain that reads low), which a note makes plain.
#pragma once

#include <cstddef>
#include <vector>

namespace cli {

// Whether samples (full scale = 1.0) hold a run of at least three consecutive samples at full
// scale (within an Int16 step of it, the highest code of every integer type counting): a
// sine held at the rails. A sine whose peak merely touches full scale has one such sample.
bool heldAtFullScale(const std::vector<double>& samples, size_t frames);

}  // namespace cli
