#include "driver/asio_errors.h"

namespace cli {
namespace {

struct Code {
    int32_t code;
    const char* name;
    const char* meaning;  // as the ASIO standard defines it for a driver's answer
};

constexpr Code kCodes[] = {
    {0, "ASE_OK", nullptr},
    {0x3f4847a0, "ASE_SUCCESS", nullptr},
    {-1000, "ASE_NotPresent", "the hardware is not present or not available"},
    {-999, "ASE_HWMalfunction", "the hardware is malfunctioning"},
    {-998, "ASE_InvalidParameter", "an argument is out of range"},
    {-997, "ASE_InvalidMode", "not possible in the driver's present mode"},
    {-996, "ASE_SPNotAdvancing", "the hardware's sample position is not advancing"},
    {-995, "ASE_NoClock", "no clock for the rate or the clock source asked for"},
    {-994, "ASE_NoMemory", "out of memory"},
    {-5001, "DRVERR_invalid_param", nullptr},
    {-5003, "DRVERR_device_not_found", nullptr},
};

const Code* find(int32_t code) {
    for (const Code& c : kCodes)
        if (c.code == code) return &c;
    return nullptr;
}

}  // namespace

std::string asioErrorName(int32_t code) {
    const Code* c = find(code);
    if (!c) return "error " + std::to_string(code);
    return std::string(c->name) + " (" + std::to_string(code) + ")";
}

std::string asioErrorInWords(int32_t code) {
    const Code* c = find(code);
    if (!c || !c->meaning) return asioErrorName(code);
    return std::string(c->name) + " (" + std::to_string(code) + ": " + c->meaning + ")";
}

}  // namespace cli
