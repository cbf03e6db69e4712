#include "commands.h"

namespace cli {

int usageError(Context& ctx, const std::string& message) {
    ctx.err << "error: " << message << "\n";
    return 2;
}

const std::vector<Command>& allCommands() {
    static const std::vector<Command> commands = {
        {"list", "",
         "Lists the installed ASIO drivers of this bitness with their index and the name form\n"
         "by which the other commands (and loadAsioDriver) select them.\n",
         {}, 0, runList},
        {"info", "NAME",
         "Loads and initialises the driver NAME and shows its channel counts, buffer sizes,\n"
         "sample rate, each channel's name, group and sample type, and the latencies that it\n"
         "reports once prepared.\n",
         {}, 1, runInfo},
        {"play", "NAME FILE.wav [--channels 0,1] [--rate R] [--chunk FRAMES]",
         "Plays a WAV file (PCM 16, 24 or 32-bit, float 32 or 64-bit, any channel count)\n"
         "through the driver NAME, converted to each output channel's sample type.\n"
         "  --channels LIST  the output channel of each file channel, in order\n"
         "                   (default: outputs 0 to the file's channel count - 1)\n"
         "  --rate R         run the driver at R Hz (default: the file's rate); the samples\n"
         "                   are played as they are, not resampled\n"
         "  --chunk FRAMES   frames per hand-over (default: about half a second)\n",
         {{"channels", true}, {"rate", true}, {"chunk", true}}, 2, runPlay},
        {"record", "NAME OUT.wav --seconds S [--channels 0,1] [--rate R]",
         "Records S seconds from the driver NAME into a WAV file in the driver's native\n"
         "resolution (PCM 16, 24 or 32-bit, or float).\n"
         "  --seconds S      length of the recording (required)\n"
         "  --channels LIST  the input channels to record, in file order (default: all)\n"
         "  --rate R         run the driver at R Hz (default: its current rate)\n",
         {{"seconds", true}, {"channels", true}, {"rate", true}}, 2, runRecord},
        {"loopback", "NAME --out K --in J [--rate R]",
         "Plays a noise burst on output K while recording input J, and reports the measured\n"
         "round trip in frames and milliseconds next to the latencies the driver reports,\n"
         "and the level that came back. Connect K to J first (a cable, or the driver's own\n"
         "loopback).\n"
         "  --out K, --in J  the output and input channel\n"
         "  --rate R         run the driver at R Hz (default: its current rate)\n",
         {{"out", true}, {"in", true}, {"rate", true}}, 1, runLoopback},
        {"card", "",
         "Tells whether one of the maker's USB sound cards is attached and, where the library\n"
         "has the product information (64-bit build), the number of cards and the one card's\n"
         "manufacturer, product, serial number and release. Exits with 1 when no card is\n"
         "attached.\n",
         {}, 0, runCard},
        {"simdevice", "register NAME [Setting=Value...] [--dll PATH] | unregister NAME",
         "Registers the simulated ASIO device (simdevice.dll beside this program, or --dll\n"
         "PATH) as the driver NAME with the given settings, or removes it again, in the\n"
         "registry view of this program's bitness (run the 32-bit tool for 32-bit hosts).\n"
         "Registering a name again replaces its settings; drivers that are not simulated\n"
         "devices are never replaced or removed. Needs administrator rights on Windows.\n"
         "Settings: docs/simulated-device.md (Outputs=4 Clock=manual Faults=start ...).\n",
         {{"dll", true}}, kAnyPositional, runSimdevice},
    };
    return commands;
}

}  // namespace cli
