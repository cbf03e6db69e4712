#include "commands/exit_status.h"

namespace cli {

const std::vector<ExitStatus>& exitStatuses() {
    static const std::vector<ExitStatus> statuses = {
        {kExitDone, "done", "done (a take: clean, or damaged and accepted by --allow-gaps)"},
        {kExitFailed, "failed", "failed"},
        {kExitUsage, "usage", "a malformed command line"},
        {kExitDamaged, "damaged",
         "a damaged take: gaps, lost frames, a driver overload or resync, a sample rate change, a "
         "restart after a reset"},
        {kExitOutOfLimits, "out_of_limits", "a unit failed its limits"},
        {kExitInterrupted, "interrupted", "interrupted (Ctrl+C)"},
    };
    return statuses;
}

const char* exitStatusName(int code) {
    for (const ExitStatus& s : exitStatuses())
        if (s.code == code) return s.name;
    return "";
}

}  // namespace cli
