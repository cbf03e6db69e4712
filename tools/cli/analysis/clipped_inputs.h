// Which inputs of `tonegate-cli measure` clipped: a clipped input gives the true figures of a
// clipped signal (tens of dB of THD, a gain that reads low), which a note makes plain.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/plan.h"

namespace cli {

// Whether samples [from, to) (full scale = 1.0) hold a run of at least three consecutive
// samples at full scale (within an Int16 step of it, the highest code of every integer type
// counting): a sine held at the rails. A sine whose peak merely touches full scale has one such
// sample.
bool heldAtFullScale(const std::vector<double>& samples, size_t from, size_t to);

// Whether an input whose stimulus came back `lag` frames late was held at full scale in a block
// that figures come from. A clip while a segment settles (a high-pass's overshoot at the onset
// of a 0 dBFS tone) is over before the block: those figures are not a clipped signal's.
bool clippedInBlocks(const std::vector<double>& samples, const analysis::Plan& plan, size_t lag);

}  // namespace cli
