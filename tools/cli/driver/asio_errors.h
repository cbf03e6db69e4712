// Names of the ASIO result codes, and of the driver-list codes, for messages; and what a
// driver's code says in words.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

// "ASE_NoClock (-995)"; a code without a name reads "error -1234".
std::string asioErrorName(int32_t code);

// The name followed by what the code means when a driver returns it:
// "ASE_NoClock (-995: no clock for the rate or the clock source asked for)".
std::string asioErrorInWords(int32_t code);

}  // namespace cli
