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
    if (!api.GetProductNum) {
        ctx.out << "product information: not in this build of tonegate.dll (32-bit)\n";
    } else {
        const int32_t count = api.GetProductNum();
        ctx.out << "cards attached: " << count << "\n";
        if (count == 1) {
            char release[8] = {};
            ctx.out << "  manufacturer: " << text(api.GetManufacturerName) << "\n"
                    << "  product: " << text(api.GetProductName) << "\n"
                    << "  serial number: " << text(api.GetProductSerial) << "\n"
                    << "  release: " << (api.GetProductVersion(release) ? release : "(not available)")
                    << "\n";
        } else if (count > 1) {
            ctx.out << "  (the library gives the texts of a card only when exactly one is attached)\n";
        }
    }
    if (!present) ctx.err << "error: no card attached\n";
    return present ? 0 : 1;
}

}  // namespace cli
