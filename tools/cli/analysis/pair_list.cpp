#include "analysis/pair_list.h"

#include <set>

namespace cli {
namespace {

std::optional<int> channel(const std::string& s) {
    if (s.empty() || s.size() > 4) return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

std::optional<std::vector<analysis::ChannelPair>> parsePairList(const std::string& text, std::string& error) {
    std::vector<analysis::ChannelPair> pairs;
    std::set<int> outputs, inputs;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        const size_t colon = item.find(':');
        const std::optional<int> out = colon == std::string::npos ? std::nullopt : channel(item.substr(0, colon));
        const std::optional<int> in = colon == std::string::npos ? std::nullopt : channel(item.substr(colon + 1));
        if (!out || !in) {
            error = "--pairs expects OUT:IN channel pairs such as 0:0,1:1, not \"" + item + "\"";
            return std::nullopt;
        }
        if (!outputs.insert(*out).second) {
            error = "--pairs names output " + std::to_string(*out) + " twice";
            return std::nullopt;
        }
        if (!inputs.insert(*in).second) {
            error = "--pairs names input " + std::to_string(*in) + " twice";
            return std::nullopt;
        }
        pairs.push_back({*out, *in});
        at = comma + 1;
    }
    return pairs;
}

}  // namespace cli
