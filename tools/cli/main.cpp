// tonegate-cli: plays, records and inspects through any ASIO driver with tonegate.dll.
#include <io.h>
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <iostream>

#include "commands/cli.h"

namespace {

std::atomic<bool> interrupt{false};

// Ctrl+C ends a running stream through Finish and releaseAsioDriver instead of killing the
// process with the driver still running.
BOOL WINAPI onConsoleBreak(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    interrupt = true;
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    SetConsoleCtrlHandler(onConsoleBreak, TRUE);
    timeBeginPeriod(1);  // the polls sleep 2 ms, not the default tick of 15.6 ms
    std::vector<std::string> args(argv + 1, argv + argc);
    cli::WallClock clock;
    cli::Console console{std::cout, std::cerr, _isatty(_fileno(stdout)) != 0, &interrupt};
    const int status = cli::runCli(args, console, clock);
    std::cout.flush();
    return status;
}
