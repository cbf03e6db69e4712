/*
 * Holds the table of commands that the tool offers and the shared way to refuse a malformed
 * command line. allCommands builds the table once and hands out a reference to it; each entry
 * joins the help text to the options, the positional count and the function that runs the command.
 * runPlay, runRecord and runPlayrec rely on their entries: they index the positional arguments
 * without a test of their own. usageError gives them the status for an option that does not fit,
 * which keeps such errors apart from failures of a file or driver.
 */
#include "commands/commands.h"

#include "commands/exit_status.h"

namespace cli {

// Adds the "error: " prefix and the line end itself, so the message comes without either: "record
// needs --seconds" prints as "error: record needs --seconds". It writes to the error stream but
// does not end the command, so a caller has to return its result. It can also be used once a
// driver is open, as runRecord does for a length under one frame; the local DriverSession is then
// destroyed on return.
int usageError(Context& ctx, const std::string& message) {
    ctx.err << "error: " << message << "\n";
    // Differs from the 1 that play, record and playrec return when a file or driver fails, so a
    // script can tell a wrong call from a failed run.
    return kExitUsage;
}

// The reference stays valid until the program ends, so callers may keep pointers to entries, and
// the const keeps them from changing one. A new command needs its run function declared in
// commands.h and an entry here. The option names are the strings that the command passes to
// args.has and args.options.at, without the leading dashes: "restart-on-reset" has to be spelt the
// same in both places, or the command would look it up in vain.
const std::vector<Command>& allCommands() {
    // Built on the first call, and C++ guarantees that concurrent first calls build it once.
    // Values follow the field order of Command: name, usage, help, options, positional, run, json.
    // The positional count guards the indexing in the commands: playrec has 3 because runPlayrec
    // reads positional[0] to positional[2], and simdevice has kAnyPositional because its settings
    // vary in number. An entry that stops after run keeps json at false; measure does so and lists
    // json among its own options, where the file name may be left out.
    static const std::vector<Command> commands = {
        {"list", "",
         "Lists the installed ASIO drivers of this bitness with their index and the name form\n"
         "by which the other commands (and loadAsioDriver) select them, and the drivers\n"
         "registered only for programs of the other bitness.\n"
         "\n"
         "NAME, wherever a command takes one, is a listed name (in any case), a driver's full\n"
         "name when it is longer than the listed form, or its index in this list.\n",
         {}, 0, runList, true},
        {"info", "NAME",
         "Loads and initialises the driver NAME and shows its channel counts, buffer sizes,\n"
         "sample rate, each channel's name, group and sample type, and the latencies that it\n"
         "reports once prepared.\n",
         {}, 1, runInfo, true},
        {"play", "NAME FILE.wav [--channels LIST] [--rate R] [--chunk FRAMES] [--restart-on-reset] [--allow-gaps]",
         "Plays a WAV file (PCM 16, 24 or 32-bit, float 32 or 64-bit, any channel count, RIFF,\n"
         "RF64 or BW64) through the driver NAME, converted to each output channel's sample type.\n"
         "  --channels LIST  the output channel of each file channel, in order: numbers and\n"
         "                   ranges, 0,1 or 0-7 or 0,2,4-7 (default: outputs 0 to the file's\n"
         "                   channel count - 1)\n"
         "  --rate R         run the driver at R Hz (default: the file's rate); the samples\n"
         "                   are played as they are, not resampled\n"
         "  --chunk FRAMES   frames per hand-over (default: about half a second), in whole\n"
         "                   periods, at least two and at most 16 MiB of samples; the tool\n"
         "                   says when it rounds\n"
         "  --restart-on-reset  when the driver asks for a reset, release it, load it again,\n"
         "                   prepare it anew and go on (by default the stream ends there)\n"
         "  --allow-gaps     exit with 0 for a damaged take (by default 3)\n"
         "Should playback run dry (the tool held up), it goes on at once; the gaps are counted\n"
         "and placed at the end. Samples that clip in the conversion to an integer output, and\n"
         "NaN samples (0 there), are counted too. The driver is left to play the last frames (one more buffer switch\n"
         "and its output latency) before the stream ends.\n",
         {{"channels", true}, {"rate", true}, {"chunk", true}, {"restart-on-reset", false},
          {"allow-gaps", false}},
         2, runPlay, true},
        {"record", "NAME OUT.wav --seconds S [--channels LIST] [--rate R] [--restart-on-reset] [--allow-gaps]",
         "Records S seconds from the driver NAME into a WAV file in the inputs' native\n"
         "resolution (PCM 16, 24 or 32-bit, or float), written as it arrives: any length,\n"
         "RF64 beyond 4 GiB.\n"
         "  --seconds S      length of the recording (required), rounded to whole frames at\n"
         "                   the driver's rate: at least one, at most 2^53\n"
         "  --channels LIST  the input channels to record, in file order: numbers and ranges\n"
         "                   (default: all, as far as this build's ports reach)\n"
         "  --rate R         run the driver at R Hz (default: its current rate)\n"
         "  --restart-on-reset  when the driver asks for a reset, release it, load it again,\n"
         "                   prepare it anew and record on into the same file (by default\n"
         "                   the recording ends there)\n"
         "  --allow-gaps     exit with 0 for a damaged take (by default 3)\n"
         "The file is written as OUT.partial.wav beside OUT.wav and takes OUT.wav's place when\n"
         "the recording ends, or when Ctrl+C or the driver's reset request ends it early (then\n"
         "with what was recorded). A failed recording leaves OUT.wav as it was; what it had\n"
         "recorded stays in OUT.partial.wav. Frames lost because the tool fell behind are\n"
         "reported and stand as silence. OUT.wav is checked before the driver starts: a\n"
         "directory, an empty name or a file that cannot be replaced is refused.\n",
         {{"seconds", true}, {"channels", true}, {"rate", true}, {"restart-on-reset", false},
          {"allow-gaps", false}},
         2, runRecord, true},
        {"playrec", "NAME IN.wav OUT.wav [--out LIST] [--in LIST] [--rate R] [--restart-on-reset] [--allow-gaps]",
         "Plays IN.wav while recording, in one driver session, for the file's length and the\n"
         "round trip (the input and output latency the driver reports) and one period more.\n"
         "  --out LIST  the output channel of each file channel (default: 0 on)\n"
         "  --in LIST   the input channels to record (default: all)\n"
         "  --rate R    run the driver at R Hz (default: the file's rate)\n"
         "  --restart-on-reset, --allow-gaps  as for play and record\n"
         "Capture starts right before playback, so the recording begins in the buffer switch\n"
         "in which playback begins or one period earlier; the tool says which (from the\n"
         "driver's switch count). OUT.wav is written as record writes it, and must not be\n"
         "IN.wav.\n",
         {{"out", true}, {"in", true}, {"rate", true}, {"restart-on-reset", false}, {"allow-gaps", false}},
         3, runPlayrec, true},
        {"loopback", "NAME --out K --in J [--rate R] [--allow-gaps]",
         "Plays a noise burst on output K while recording input J, and reports the measured\n"
         "round trip in frames and milliseconds next to the latencies the driver reports,\n"
         "and the level that came back. Connect K to J first (a cable, or the driver's own\n"
         "loopback).\n"
         "  --out K, --in J  the output and input channel\n"
         "  --rate R         run the driver at R Hz (default: its current rate)\n"
         "  --allow-gaps     exit with 0 when the stream was damaged (by default 3)\n"
         "When the measured round trip differs from the one the driver reports, it says so.\n",
         {{"out", true}, {"in", true}, {"rate", true}, {"allow-gaps", false}}, 1, runLoopback, true},
        {"measure", "NAME [--pairs 0:0,1:1,...] [--rate R] [--level DBFS] [--report FILE.html] [--json [FILE.json]] [--limits FILE.json]",
         "Measures every listed output -> input pair at once, in one stream: round trip, gain,\n"
         "frequency response, THD and THD+N (and a level sweep), noise and dynamic range (AES17,\n"
         "unweighted and A-weighted), SMPTE IMD, crosstalk into every other listed input, DC\n"
         "offset. It says what it plays and for how long (about 6 s), then prints the figures.\n"
         "  --pairs LIST    OUT:IN pairs, each output wired to its input (default: 0:0)\n"
         "  --rate R        run the driver at R Hz (default: its current rate)\n"
         "  --level DBFS    the level of the 1 kHz, crosstalk and SMPTE tones (default: -1)\n"
         "  --report FILE   a self-contained HTML report with the plots\n"
         "  --json FILE     every figure, the settings, driver, versions and card as JSON\n"
         "                  ({serial} in FILE: the card's serial number, or the driver's name);\n"
         "                  without FILE (or -): on standard output, inside the report that\n"
         "                  the other commands print for --json, the text on standard error\n"
         "  --limits FILE   minimum/maximum per figure (JSON); exit status 4 when one fails\n",
         {{"pairs", true}, {"rate", true}, {"level", true}, {"report", true}, {"json", true, true}, {"limits", true}}, 1,
         runMeasure},
        {"panel", "NAME",
         "Opens the driver's own control panel (buffer size, clock source, routing...).\n",
         {}, 1, runPanel},
        {"card", "",
         "Tells whether one of the maker's USB sound cards is attached and, where the library\n"
         "has the product information (64-bit build), the number of cards and the one card's\n"
         "manufacturer, product, serial number and release. Exits with 1 when no card is\n"
         "attached.\n",
         {}, 0, runCard, true},
        {"simdevice", "register NAME [Setting=Value...] [--dll PATH] | unregister NAME",
         "Registers the simulated ASIO device (simdevice.dll beside this program, or --dll\n"
         "PATH) as the driver NAME with the given settings, or removes it again, in the\n"
         "registry view of this program's bitness (run the 32-bit tool for 32-bit hosts).\n"
         "Registering a name again replaces its settings; drivers that are not simulated\n"
         "devices are never replaced or removed. Needs administrator rights on Windows.\n"
         "Settings: docs/simulated-device.md (Outputs=4 Clock=manual Faults=start ...).\n",
         {{"dll", true}}, kAnyPositional, runSimdevice},
    };
    // Returned by reference, so the entries are not copied. Their text fields point to string
    // literals, which live as long as the program. The table does not mark an option as required:
    // --seconds is listed like the others, and runRecord itself refuses a call without it.
    return commands;
}

}  // namespace cli
