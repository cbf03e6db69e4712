// Figures as the tool prints them: levels in dBFS, times in seconds.
#pragma once

#include <string>

namespace cli {

// "-6.0" for 0.5, "-inf" for 0.
std::string dbfs(double peak);

// Seconds rounded to the millisecond, without trailing zeros: "0.005", "2", "12.34".
std::string secondsText(double seconds);

}  // namespace cli
