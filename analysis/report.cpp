/*
 * Formats channel pairs as labels, such as "2:5", and lists a run's labels in pair order,
 * duplicates kept.
 */
#include "analysis/report.h"

namespace analysis {

std::string pairLabel(const ChannelPair& pair) {
    return std::to_string(pair.output) + ":" + std::to_string(pair.input);
}

std::vector<std::string> pairLabels(const RunInfo& run) {
    std::vector<std::string> labels;
    for (const ChannelPair& p : run.pairs) labels.push_back(pairLabel(p));
    return labels;
}

}  // namespace analysis
