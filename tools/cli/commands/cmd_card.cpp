#include <nlohmann/json.hpp>

#include "commands/commands.h"

namespace cli {
namespace {

std::string text(TonegateBool (TONEGATE_CALL* get)(char*, int32_t)) {
    char buffer[256] = {};
    return get(buffer, sizeof buffer) ? buffer : "(not available)";
}

}  // namespace

int runCard(Context& ctx, const ParsedArgs&) {
    const TonegateApi& api = ctx.api;
    const bool present = api.IsKvcardInsert() != 0;
    ctx.out << "card present: " << (present ? "yes" : "no") << "\n";
    Report& card = ctx.report["card"];
    card["present"] = present;
    if (!api.GetProductNum) {
        ctx.out << "product information: not in this build of tonegate.dll (32-bit)\n";
        card["count"] = nullptr;
    } else {
        const int32_t count = api.GetProductNum();
        ctx.out << "cards attached: " << count << "\n";
        card["count"] = count;
        if (count == 1) {
            char release[8] = {};
            card["manufacturer"] = text(api.GetManufacturerName);
            card["product"] = text(api.GetProductName);
            card["serial"] = text(api.GetProductSerial);
            card["release"] = api.GetProductVersion(release) ? release : "(not available)";
            ctx.out << "  manufacturer: " << card["manufacturer"].get<std::string>() << "\n"
                    << "  product: " << card["product"].get<std::string>() << "\n"
                    << "  serial number: " << card["serial"].get<std::string>() << "\n"
                    << "  release: " << card["release"].get<std::string>() << "\n";
        } else if (count > 1) {
            ctx.out << "  (the library gives the texts of a card only when exactly one is attached)\n";
        }
    }
    if (!present) ctx.err << "error: no card attached\n";
    return present ? 0 : 1;
}

}  // namespace cli
