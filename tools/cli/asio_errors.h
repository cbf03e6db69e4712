// Names of the ASIO result codes, and of the driver-list codes, for messages.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

// "ASE_NoClock (-995)"; a code without a name reads "error -1234".
std::string asioErrorName(int32_t code);

}  // namespace cli
