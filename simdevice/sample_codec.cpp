#include "simdevice/sample_codec.h"

#include <cmath>
#include <cstring>

#include "simdevice/sample_width.h"

namespace tg::simdevice {
namespace {

struct Layout {
    bool bigEndian;
    bool isFloat;
    int32_t bits;  // significant bits of an integer type
};

bool layoutOf(ASIOSampleType type, Layout* layout) {
    switch (type) {
        case ASIOSTInt16MSB: *layout = {true, false, 16}; return true;
        case ASIOSTInt24MSB: *layout = {true, false, 24}; return true;
        case ASIOSTInt32MSB: *layout = {true, false, 32}; return true;
        case ASIOSTFloat32MSB:
        case ASIOSTFloat64MSB: *layout = {true, true, 0}; return true;
        case ASIOSTInt32MSB16: *layout = {true, false, 16}; return true;
        case ASIOSTInt32MSB18: *layout = {true, false, 18}; return true;
        case ASIOSTInt32MSB20: *layout = {true, false, 20}; return true;
        case ASIOSTInt32MSB24: *layout = {true, false, 24}; return true;
        case ASIOSTInt16LSB: *layout = {false, false, 16}; return true;
        case ASIOSTInt24LSB: *layout = {false, false, 24}; return true;
        case ASIOSTInt32LSB: *layout = {false, false, 32}; return true;
        case ASIOSTFloat32LSB:
        case ASIOSTFloat64LSB: *layout = {false, true, 0}; return true;
        case ASIOSTInt32LSB16: *layout = {false, false, 16}; return true;
        case ASIOSTInt32LSB18: *layout = {false, false, 18}; return true;
        case ASIOSTInt32LSB20: *layout = {false, false, 20}; return true;
        case ASIOSTInt32LSB24: *layout = {false, false, 24}; return true;
        default: return false;
    }
}

// The sample's bytes as an unsigned little-endian number of `width` bytes.
uint64_t readWord(const uint8_t* bytes, int32_t width, bool bigEndian) {
    uint64_t word = 0;
    for (int32_t i = 0; i < width; ++i)
        word |= uint64_t(bytes[bigEndian ? width - 1 - i : i]) << (8 * i);
    return word;
}

void writeWord(uint64_t word, int32_t width, bool bigEndian, uint8_t* bytes) {
    for (int32_t i = 0; i < width; ++i)
        bytes[bigEndian ? width - 1 - i : i] = uint8_t(word >> (8 * i));
}

}  // namespace

bool hasValueLayout(ASIOSampleType type) {
    Layout layout;
    return layoutOf(type, &layout);
}

double decodeSample(ASIOSampleType type, const uint8_t* bytes) {
    Layout l{};
    layoutOf(type, &l);
    const int32_t width = sampleWidth(type);
    const uint64_t word = readWord(bytes, width, l.bigEndian);
    if (l.isFloat) {
        double v;
        if (width == 4) {
            float f;
            const uint32_t w = uint32_t(word);
            std::memcpy(&f, &w, 4);
            v = f;
        } else {
            std::memcpy(&v, &word, 8);
        }
        return std::isnan(v) ? 0.0 : v;
    }
    // The low `bits` bits, sign-extended.
    const int shift = 64 - l.bits;
    const int64_t value = int64_t(word << shift) >> shift;
    return std::ldexp(double(value), -(l.bits - 1));
}

void encodeSample(ASIOSampleType type, double value, uint8_t* bytes) {
    Layout l{};
    layoutOf(type, &l);
    const int32_t width = sampleWidth(type);
    if (std::isnan(value)) value = 0;
    uint64_t word;
    if (l.isFloat) {
        const double v = value < -1 ? -1 : value > 1 ? 1 : value;
        if (width == 4) {
            const float f = float(v);
            uint32_t w;
            std::memcpy(&w, &f, 4);
            word = w;
        } else {
            std::memcpy(&word, &v, 8);
        }
    } else {
        const double top = std::ldexp(1.0, l.bits - 1);
        double scaled = std::nearbyint(value * top);
        if (scaled > top - 1) scaled = top - 1;
        if (scaled < -top) scaled = -top;
        word = uint64_t(int64_t(scaled));
    }
    writeWord(word, width, l.bigEndian, bytes);
}

}  // namespace tg::simdevice
