#include "commands/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

namespace cli {

bool parseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
               ParsedArgs& out, std::string& error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            out.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            out.help = true;
            continue;
        }
        size_t eq = arg.find('=');
        std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const OptionSpec* option = nullptr;
        for (const OptionSpec& s : specs)
            if (arg.compare(0, 2, "--") == 0 && name == s.name) option = &s;
        if (!option) {
            error = "unknown option " + arg.substr(0, eq);
            return false;
        }
        if (!option->takesValue) {
            if (eq != std::string::npos) {
                error = "--" + name + " takes no value";
                return false;
            }
            out.options[name] = "";
        } else if (eq != std::string::npos) {
            out.options[name] = arg.substr(eq + 1);
        } else if (option->valueOptional &&
                   (i + 1 == args.size() || (args[i + 1].size() > 1 && args[i + 1][0] == '-'))) {
            out.options[name] = "";
        } else if (i + 1 < args.size()) {
            out.options[name] = args[++i];
        } else {
            error = "--" + name + " needs a value";
            return false;
        }
    }
    return true;
}

std::optional<std::vector<int>> parseChannelList(const std::string& option, const std::string& text,
                                                 std::string& error) {
    constexpr int kMostChannels = 4096;  // far beyond any driver; keeps a typo from filling memory
    std::vector<int> channels;
    std::set<int> seen;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t dash = item.find('-', 1);
        auto first = parseInt(option, item.substr(0, dash), 0, error);
        if (!first) return std::nullopt;
        auto last = first;
        if (dash != std::string::npos) {
            last = parseInt(option, item.substr(dash + 1), 0, error);
            if (!last) return std::nullopt;
            if (*last < *first) {
                error = option + " range " + item + " runs backwards";
                return std::nullopt;
            }
        }
        for (int k = *first; k <= *last; ++k) {
            if (!seen.insert(k).second) {
                error = option + " names channel " + std::to_string(k) + " twice";
                return std::nullopt;
            }
            if (channels.size() == kMostChannels) {
                error = option + " names more than " + std::to_string(kMostChannels) + " channels";
                return std::nullopt;
            }
            channels.push_back(k);
            if (k == *last) break;  // a range ending at the largest int
        }
        if (comma == std::string::npos) return channels;
        start = comma + 1;
    }
}

std::optional<int> parseInt(const std::string& option, const std::string& text, int min,
                            std::string& error) {
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < min) {
        error = option + " expects a whole number of at least " + std::to_string(min) + ", not \"" +
                text + "\"";
        return std::nullopt;
    }
    if (errno == ERANGE || value > 0x7FFFFFFF) {
        error = option + " expects a whole number from " + std::to_string(min) + " to 2147483647, not \"" +
                text + "\"";
        return std::nullopt;
    }
    return int(value);
}

std::optional<double> parsePositive(const std::string& option, const std::string& text,
                                    std::string& error) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value <= 0) {
        error = option + " expects a number above 0, not \"" + text + "\"";
        return std::nullopt;
    }
    return value;
}

}  // namespace cli
