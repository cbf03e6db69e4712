// The width in bytes of one sample of an ASIO sample type; 0 for a type without a width.
#pragma once

#include "host/asio_abi.h"

namespace tg {
int32_t sampleTypeBytes(ASIOSampleType type);
}
