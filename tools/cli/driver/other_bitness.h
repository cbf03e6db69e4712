// The ASIO drivers registered for programs of the other bitness. Windows keeps the driver
// registrations of 32-bit and 64-bit programs in two views of the registry; tonegate.dll lists
// only its own, so a driver installed for the other bitness is invisible to it.
#pragma once

#include <string>
#include <vector>

namespace cli {

// 64 or 32: the bitness that this tool is not.
constexpr int kOtherBitness = sizeof(void*) == 8 ? 32 : 64;

// The names (in the library's name form) of the drivers in the other view; empty where there
// is no other view.
std::vector<std::string> otherBitnessDrivers();

// "use the 32-bit tonegate-cli.exe (with the 32-bit tonegate.dll beside it)".
std::string otherBitnessTool();

}  // namespace cli
