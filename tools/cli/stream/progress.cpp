#include "stream/progress.h"

#include "files/figures.h"

#include <cmath>
#include <cstdio>

namespace cli {

void Progress::update(double seconds, const std::vector<double>& peaks, bool milestone) {
    if (!milestone && (!ctx_.terminal || seconds - lastDrawn_ < 0.1)) return;
    lastDrawn_ = seconds;
    char times[48];
    std::snprintf(times, sizeof times, "%7.2f / %.2f s", seconds < total_ ? seconds : total_, total_);
    std::string line = times;
    if (!peaks.empty()) {
        line += "  peak dBFS";
        for (double p : peaks) {
            char cell[12];
            std::snprintf(cell, sizeof cell, " %6s", dbfs(p).c_str());
            line += cell;
        }
    }
    if (ctx_.terminal) {
        ctx_.out << '\r' << line << std::flush;
        drawn_ = true;
    } else {
        ctx_.out << line << '\n';
    }
}

void Progress::finish() {
    if (drawn_) ctx_.out << '\n';
    drawn_ = false;
}

}  // namespace cli
