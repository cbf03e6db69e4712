#include <nlohmann/json.hpp>

#include <algorithm>

#include "commands/commands.h"
#include "driver/asio_errors.h"
#include "driver/other_bitness.h"

namespace cli {

int runList(Context& ctx, const ParsedArgs&) {
    const int32_t count = ctx.api.getAsioDriverCount();
    if (count == 0) ctx.out << "no ASIO drivers are installed for " << sizeof(void*) * 8 << "-bit programs\n";
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
        char name[33] = {};
        const int32_t result = ctx.api.getAsioDriverName(i, name);
        if (result != 0) {
            ctx.err << "error: getAsioDriverName(" << i << ") failed: " << asioErrorName(result) << "\n";
            return 1;
        }
        ctx.out << i << "  " << name << "\n";
        names.push_back(name);
        ctx.report["drivers"].push_back({{"index", i}, {"name", name}});
    }
    if (count == 0) ctx.report["drivers"] = Report::array();
    std::vector<std::string> othersOnly;
    for (const std::string& n : otherBitnessDrivers())
        if (std::find(names.begin(), names.end(), n) == names.end()) othersOnly.push_back(n);
    ctx.report["other_bitness"] = {{"bits", kOtherBitness}, {"drivers", othersOnly}};
    if (!othersOnly.empty()) {
        ctx.out << "registered for " << kOtherBitness << "-bit programs only (" << otherBitnessTool() << "):\n";
        for (const std::string& n : othersOnly) ctx.out << "   " << n << "\n";
    }
    return 0;
}

}  // namespace cli
