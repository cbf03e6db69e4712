// Small conversions of the device's values for the ASIO interface and its logs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/asio_abi.h"

namespace tg::simdevice {

inline ASIOSamples splitSamples(int64_t value) {
    const auto v = static_cast<uint64_t>(value);
    return ASIOSamples{static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)};
}

inline std::string numberText(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

}  // namespace tg::simdevice
