#include "commands/exit_status.h"

namespace cli {

const std::vector<ExitStatus>& exitStatuses() {
    static const std::vector<ExitStatus> statuses = {
        {kExitDone, "done (a take: clean, or damaged and accepted by --allow-gaps)"},
        {kExitFailed, "failed"},
        {kExitUsage, "a malformed command line"},
        {kExitDamaged, "a damaged take: gaps, lost frames, a driver overload or resync, a restart after a reset"},
        {kExitOutOfLimits, "a unit failed its limits"},
        {kExitInterrupted, "interrupted (Ctrl+C)"},
    };
    return statuses;
}

const char* exitStatusMeaning(int code) {
    for (const ExitStatus& s : exitStatuses())
        if (s.code == code) return s.meaning;
    return "";
}

}  // namespace cli
