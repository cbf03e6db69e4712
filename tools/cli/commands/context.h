// What a command works with: the loaded library, the two output streams and the clock.
#pragma once

#include <atomic>
#include <ostream>

#include "driver/tonegate_api.h"
#include "stream/stream_clock.h"

namespace cli {

struct Context {
    const TonegateApi& api;
    std::ostream& out;
    std::ostream& err;
    bool terminal;  // out is a console: progress redraws one line
    StreamClock& clock;
    const std::atomic<bool>* interrupt;  // set (by Ctrl+C) to end a running stream early; may be null

    bool interrupted() const { return interrupt && interrupt->load(); }
};

}  // namespace cli
