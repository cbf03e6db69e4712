// What a command works with: the loaded library, the two output streams, the clock and the
// report that --json prints.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <ostream>

#include "driver/tonegate_api.h"
#include "stream/stream_clock.h"

namespace cli {

// A command's machine-readable report: what its text output says, as one JSON object (keys in
// the order they were set), its text as the tool has it (what the driver names, in the
// system's code page). Every command fills it; runCli prints it in UTF-8 for --json.
using Report = nlohmann::ordered_json;

struct Context {
    const TonegateApi& api;
    std::ostream& out;
    std::ostream& err;
    bool terminal;  // out is a console: progress redraws one line
    StreamClock& clock;
    const std::atomic<bool>* interrupt;  // set (by Ctrl+C) to end a running stream early; may be null
    Report& report;

    bool interrupted() const { return interrupt && interrupt->load(); }
};

}  // namespace cli
