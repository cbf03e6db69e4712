// The spread of per-period times: median, 99.9th percentile and maximum.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace bench {

struct PeriodStats {
    double median = 0, p999 = 0, max = 0;
};

inline PeriodStats periodStats(std::vector<double> ns) {
    if (ns.empty()) return {};
    std::sort(ns.begin(), ns.end());
    auto at = [&](double q) {
        const size_t rank = static_cast<size_t>(std::ceil(q * double(ns.size())));
        return ns[std::min(ns.size(), std::max<size_t>(rank, 1)) - 1];
    };
    return {at(0.5), at(0.999), ns.back()};
}

}  // namespace bench
