/*
 * Opens a session on the driver given as the first argument, asks that driver for its control
 * panel, and turns a nonzero result into an error in words and exit status 1.
 */
#include "commands/commands.h"
#include "driver/asio_errors.h"
#include "driver/driver_session.h"

namespace cli {

int runPanel(Context& ctx, const ParsedArgs& args) {
    DriverSession session(ctx);
    if (!session.open(args.positional[0])) return 1;
    const int32_t result = ctx.api.ASIOControlPanel();
    if (result != 0) {
        ctx.err << "error: driver \"" << session.name() << "\" did not open its control panel: "
                << asioErrorInWords(result) << "\n";
        return 1;
    }
    ctx.out << "opened the control panel of \"" << session.name() << "\"\n";
    return 0;
}

}  // namespace cli
