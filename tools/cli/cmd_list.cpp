#include "asio_errors.h"
#include "commands.h"

namespace cli {

int runList(Context& ctx, const ParsedArgs&) {
    const int32_t count = ctx.api.getAsioDriverCount();
    if (count == 0) {
        ctx.out << "no ASIO drivers are installed\n";
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        char name[33] = {};
        const int32_t result = ctx.api.getAsioDriverName(i, name);
        if (result != 0) {
            ctx.err << "error: getAsioDriverName(" << i << ") failed: " << asioErrorName(result) << "\n";
            return 1;
        }
        ctx.out << i << "  " << name << "\n";
    }
    return 0;
}

}  // namespace cli
