// Bytes per sample of an ASIO sample type, as the device lays out its buffers.
#pragma once

#include <cstdint>

#include "host/asio_abi.h"

namespace tg::simdevice {

// 2, 3, 4 or 8 for the PCM and float types; 1 for the DSD types (one byte per sample and
// channel); 4 for any type the interface does not define.
inline int32_t sampleWidth(ASIOSampleType type) {
    switch (type) {
        case ASIOSTInt16MSB:
        case ASIOSTInt16LSB:
            return 2;
        case ASIOSTInt24MSB:
        case ASIOSTInt24LSB:
            return 3;
        case ASIOSTFloat64MSB:
        case ASIOSTFloat64LSB:
            return 8;
        case ASIOSTDSDInt8LSB1:
        case ASIOSTDSDInt8MSB1:
        case ASIOSTDSDInt8NER8:
            return 1;
        default:
            return 4;
    }
}

}  // namespace tg::simdevice
