// tonegate-cli: plays, records and inspects through any ASIO driver with tonegate.dll.
#include <io.h>

#include <cstdio>
#include <iostream>

#include "cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    cli::WallClock clock;
    cli::Console console{std::cout, std::cerr, _isatty(_fileno(stdout)) != 0};
    const int status = cli::runCli(args, console, clock);
    std::cout.flush();
    return status;
}
