// The progress report of a running stream: on a console one line redrawn in place (elapsed,
// total, peak level per channel); otherwise plain lines at the milestones the caller names.
#pragma once

#include <string>
#include <vector>

#include "commands/context.h"

namespace cli {

class Progress {
public:
    Progress(Context& ctx, double totalSeconds) : ctx_(ctx), total_(totalSeconds) {}
    // peaks: per channel, full scale 1.0; empty to leave them out. A milestone is printed on
    // every output; other updates only on a console, at most ten per second.
    void update(double seconds, const std::vector<double>& peaks, bool milestone);
    // Ends the redrawn line.
    void finish();

private:
    Context& ctx_;
    double total_;
    double lastDrawn_ = -1;
    bool drawn_ = false;
};

}  // namespace cli
