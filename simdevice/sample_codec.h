// Samples by value, for the analog model (analog_model.h): an ASIO sample as a fraction of full
// scale, and back.
//
// Full scale is 1.0. An integer type of N significant bits holds round(v * 2^(N-1)), clipped to
// -2^(N-1) .. 2^(N-1) - 1 (to nearest, ties to even): Int16 N = 16, Int24 24, Int32 32, and the
// 32-bit containers Int32LSB16/18/20/24 (MSB too) hold an N = 16, 18, 20 or 24-bit value in
// their low bits, sign-extended. Float32 and Float64 hold v itself, clipped to -1 .. 1 (an
// analog-to-digital converter delivers no more than full scale); a NaN played reads as 0.
// MSB types are big-endian, LSB types little-endian. The DSD types have no value layout.
#pragma once

#include <cstdint>

#include "host/asio_abi.h"

namespace tg::simdevice {

bool hasValueLayout(ASIOSampleType type);
// For a type with a value layout only.
double decodeSample(ASIOSampleType type, const uint8_t* bytes);
void encodeSample(ASIOSampleType type, double value, uint8_t* bytes);

}  // namespace tg::simdevice
