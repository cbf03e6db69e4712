#include "files/figures.h"

#include <cmath>
#include <cstdio>

namespace cli {

std::string dbfs(double peak) {
    if (!(peak > 0)) return "-inf";
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 20 * std::log10(peak));
    return text;
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::round(seconds * 1000) / 1000 + 0.0);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

}  // namespace cli
