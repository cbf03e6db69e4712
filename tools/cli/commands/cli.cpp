#include "commands/cli.h"

#include "commands/commands.h"
#include "driver/library.h"

namespace cli {
namespace {

void printUsage(std::ostream& os) {
    os << "usage: tonegate-cli [--library PATH] COMMAND ARGS...\n"
          "       tonegate-cli COMMAND --help\n\n"
          "Plays, records and inspects through an ASIO driver by way of tonegate.dll (by\n"
          "default the one beside this program).\n\ncommands:\n";
    for (const Command& c : allCommands()) os << "  " << c.name << " " << c.usage << "\n";
    os << "\nDuring a stream the driver's events (reset requests, new latencies, overloads...) are\n"
          "reported as they come; a driver that stops switching buffers for 2 s ends it.\n"
          "\nexit status: 0 done, 1 failed, 2 a malformed command line, 130 interrupted (Ctrl+C)\n";
}

void printHelp(std::ostream& os, const Command& c) {
    os << "usage: tonegate-cli " << c.name << " " << c.usage << "\n\n" << c.help;
}

}  // namespace

int runCli(const std::vector<std::string>& all, const Console& console, StreamClock& clock) {
    std::vector<std::string> args = all;
    std::string libraryPath;
    if (!args.empty() && args[0].rfind("--library", 0) == 0) {
        ParsedArgs global;
        std::string error;
        size_t taken = args[0].find('=') == std::string::npos ? 2 : 1;
        if (taken > args.size() ||
            !parseArgs({args.begin(), args.begin() + long(taken)}, {{"library", true}}, global, error)) {
            console.err << "error: --library needs a path\n";
            return 2;
        }
        libraryPath = global.options["library"];
        args.erase(args.begin(), args.begin() + long(taken));
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        printUsage(args.empty() ? console.err : console.out);
        return args.empty() ? 2 : 0;
    }
    const Command* command = nullptr;
    for (const Command& c : allCommands())
        if (args[0] == c.name) command = &c;
    if (!command) {
        console.err << "error: unknown command \"" << args[0] << "\"\n";
        printUsage(console.err);
        return 2;
    }
    ParsedArgs parsed;
    std::string error;
    if (!parseArgs({args.begin() + 1, args.end()}, command->options, parsed, error)) {
        console.err << "error: " << error << "\n";
        printHelp(console.err, *command);
        return 2;
    }
    if (parsed.help) {
        printHelp(console.out, *command);
        return 0;
    }
    if (command->positional != kAnyPositional && parsed.positional.size() != command->positional) {
        console.err << "error: " << command->name << " takes " << command->positional
                    << (command->positional == 1 ? " argument" : " arguments") << ", not "
                    << parsed.positional.size() << "\n";
        printHelp(console.err, *command);
        return 2;
    }
    Library library;
    if (!library.load(libraryPath.empty() ? defaultLibraryPath() : libraryPath, console.withoutExports, error)) {
        console.err << "error: " << error << "\n";
        return 1;
    }
    Context ctx{library.api(), console.out, console.err, console.terminal, clock, console.interrupt};
    return command->run(ctx, parsed);
}

}  // namespace cli
