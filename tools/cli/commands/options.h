// Command-line parsing for tonegate-cli: positional arguments and --options (with their value
// as the next argument or after "="), and the value forms the commands take.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct OptionSpec {
    const char* name;  // without the leading "--"
    bool takesValue;
    // The value may be left out (then ""): the option is last, or the next argument is another
    // option. "--name=value" always gives one.
    bool valueOptional = false;
};

struct ParsedArgs {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // a flag without value maps to ""
    bool help = false;                           // --help or -h was given

    bool has(const std::string& name) const { return options.count(name) != 0; }
};

// Parses args against the options of one command. "--" ends the options. On failure returns
// false with a message such as "unknown option --foo" in error.
bool parseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
               ParsedArgs& out, std::string& error);

// "0,2,4-7" -> {0, 2, 4, 5, 6, 7}: distinct channel numbers and ranges of them, in the order
// given. None on a malformed list, with the reason (naming option) in error.
std::optional<std::vector<int>> parseChannelList(const std::string& option, const std::string& text,
                                                 std::string& error);

// A whole number of at least min; none, with the reason, otherwise.
std::optional<int> parseInt(const std::string& option, const std::string& text, int min,
                            std::string& error);

// A finite number above 0; none, with the reason, otherwise.
std::optional<double> parsePositive(const std::string& option, const std::string& text,
                                    std::string& error);

}  // namespace cli
