#include "driver/driver_names.h"

#include <algorithm>
#include <cctype>

namespace cli {
namespace {

std::string lower(const std::string& s) {
    std::string l = s;
    for (char& c : l) c = char(std::tolower(static_cast<unsigned char>(c)));
    return l;
}

// Edits (insertions, deletions, substitutions) from a to b.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

int find(const std::vector<std::string>& names, const std::string& requested, bool anyCase) {
    const std::string form = nameForm(requested);
    auto same = [&](const std::string& a, const std::string& b) {
        return anyCase ? lower(a) == lower(b) : a == b;
    };
    for (size_t i = 0; i < names.size(); ++i)
        if (same(names[i], requested)) return int(i);
    for (size_t i = 0; i < names.size(); ++i)
        if (same(names[i], form)) return int(i);
    return -1;
}

}  // namespace

std::string nameForm(const std::string& name) {
    return name.size() < 32 ? name : name.substr(0, 28) + "...";
}

DriverMatch matchDriver(const std::string& requested, const std::vector<std::string>& names) {
    DriverMatch m;
    m.index = find(names, requested, false);
    if (m.index < 0) m.index = find(names, requested, true);
    const bool digits = !requested.empty() && requested.size() < 6 &&
                        std::all_of(requested.begin(), requested.end(),
                                    [](unsigned char c) { return std::isdigit(c) != 0; });
    if (m.index < 0 && digits && std::stoul(requested) < names.size()) m.index = std::stoi(requested);
    if (m.index >= 0) return m;
    // Close: at most a third of the longer name's letters differ, or the one contains the other.
    const std::string typed = lower(nameForm(requested));
    if (typed.empty()) return m;
    size_t best = SIZE_MAX;
    for (const std::string& n : names) {
        const std::string listed = lower(n);
        size_t d = editDistance(typed, listed);
        if (listed.find(typed) != std::string::npos) d = std::min(d, size_t(1));
        if (d < best && d <= std::max(typed.size(), listed.size()) / 3 + 1) {
            best = d;
            m.suggestion = n;
        }
    }
    return m;
}

}  // namespace cli
