// The exit statuses of tonegate-cli: an interface that scripts rely on, listed once here (for
// --help and the JSON report) and in docs/usage.md.
#pragma once

#include <vector>

namespace cli {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// The take ran to its end, but with gaps, lost frames, a driver overload or resync, a sample
// rate other than the stream's reported, or a restart after a reset (--allow-gaps accepts such
// a take with 0).
constexpr int kExitDamaged = 3;
// A measurement ran, and a unit failed its limits.
constexpr int kExitOutOfLimits = 4;
constexpr int kExitInterrupted = 130;  // Ctrl+C, as a shell reports it

struct ExitStatus {
    int code;
    const char* name;  // the JSON report's "result"
    const char* meaning;
};

// Every exit status, in order.
const std::vector<ExitStatus>& exitStatuses();

// The name of a status; "" for one not in the list.
const char* exitStatusName(int code);

}  // namespace cli
