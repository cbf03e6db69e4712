// The commands of tonegate-cli. Each takes its parsed arguments (positional count already
// checked) and returns the exit status (commands/exit_status.h), with a message on the error
// stream for every status but 0.
#pragma once

#include <string>
#include <vector>

#include "commands/context.h"
#include "commands/options.h"

namespace cli {

struct Command {
    const char* name;
    const char* usage;  // arguments after the name
    const char* help;   // what it does, its options
    std::vector<OptionSpec> options;
    size_t positional;  // number of positional arguments, or kAnyPositional (the command checks)
    int (*run)(Context& ctx, const ParsedArgs& args);
    bool json = false;  // takes --json
};

constexpr size_t kAnyPositional = static_cast<size_t>(-1);

const std::vector<Command>& allCommands();

// Reports a malformed command line; returns the exit status 2.
int usageError(Context& ctx, const std::string& message);

int runList(Context& ctx, const ParsedArgs& args);
int runInfo(Context& ctx, const ParsedArgs& args);
int runPlay(Context& ctx, const ParsedArgs& args);
int runRecord(Context& ctx, const ParsedArgs& args);
int runPlayrec(Context& ctx, const ParsedArgs& args);
int runLoopback(Context& ctx, const ParsedArgs& args);
int runMeasure(Context& ctx, const ParsedArgs& args);
int runPanel(Context& ctx, const ParsedArgs& args);
int runCard(Context& ctx, const ParsedArgs& args);
int runSimdevice(Context& ctx, const ParsedArgs& args);

}  // namespace cli
