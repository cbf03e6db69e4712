// What a command works with: the loaded library, the two output streams and the clock.
#pragma once

#include <ostream>

#include "stream_clock.h"
#include "tonegate_api.h"

namespace cli {

struct Context {
    const TonegateApi& api;
    std::ostream& out;
    std::ostream& err;
    bool terminal;  // out is a console: progress redraws one line
    StreamClock& clock;
};

}  // namespace cli
