// The channel pairs of `tonegate-cli measure`: "--pairs 0:0,1:1,4:2", each an output wired to
// an input, every output and every input in one pair at most.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/report.h"

namespace cli {

// None on a malformed list, with the reason in error.
std::optional<std::vector<analysis::ChannelPair>> parsePairList(const std::string& text, std::string& error);

}  // namespace cli
