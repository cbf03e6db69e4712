#include "driver/sample_format.h"

#include <cmath>
#include <cstring>

namespace cli {
namespace {

constexpr SampleFormat kFormats[] = {
    {0, "Int16MSB", 2, 16, SampleKind::Int, true},
    {1, "Int24MSB", 3, 24, SampleKind::Int, true},
    {2, "Int32MSB", 4, 32, SampleKind::Int, true},
    {3, "Float32MSB", 4, 32, SampleKind::Float, true},
    {4, "Float64MSB", 8, 64, SampleKind::Float, true},
    {8, "Int32MSB16", 4, 16, SampleKind::Int, true},
    {9, "Int32MSB18", 4, 18, SampleKind::Int, true},
    {10, "Int32MSB20", 4, 20, SampleKind::Int, true},
    {11, "Int32MSB24", 4, 24, SampleKind::Int, true},
    {16, "Int16LSB", 2, 16, SampleKind::Int, false},
    {17, "Int24LSB", 3, 24, SampleKind::Int, false},
    {18, "Int32LSB", 4, 32, SampleKind::Int, false},
    {19, "Float32LSB", 4, 32, SampleKind::Float, false},
    {20, "Float64LSB", 8, 64, SampleKind::Float, false},
    {24, "Int32LSB16", 4, 16, SampleKind::Int, false},
    {25, "Int32LSB18", 4, 18, SampleKind::Int, false},
    {26, "Int32LSB20", 4, 20, SampleKind::Int, false},
    {27, "Int32LSB24", 4, 24, SampleKind::Int, false},
};

uint64_t loadWord(const uint8_t* p, int bytes, bool bigEndian) {
    uint64_t word = 0;
    for (int i = 0; i < bytes; ++i) {
        int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        word |= uint64_t(p[i]) << shift;
    }
    return word;
}

void storeWord(uint64_t word, uint8_t* p, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i) {
        int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        p[i] = uint8_t(word >> shift);
    }
}

double decodeOne(const SampleFormat& f, const uint8_t* p) {
    uint64_t word = loadWord(p, f.bytes, f.bigEndian);
    if (f.kind == SampleKind::Float) {
        if (f.bytes == 4) {
            uint32_t bits = uint32_t(word);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            return v;
        }
        double v;
        std::memcpy(&v, &word, sizeof v);
        return v;
    }
    // Sign-extend from the top significant bit; bits above it are ignored.
    uint64_t mask = (uint64_t(1) << f.bits) - 1;
    uint64_t sign = uint64_t(1) << (f.bits - 1);
    int64_t value = int64_t(((word & mask) ^ sign)) - int64_t(sign);
    return std::ldexp(double(value), 1 - f.bits);
}

void encodeOne(const SampleFormat& f, double x, uint8_t* p) {
    uint64_t word;
    if (f.kind == SampleKind::Float) {
        if (f.bytes == 4) {
            float v = float(x);
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            word = bits;
        } else {
            std::memcpy(&word, &x, sizeof word);
        }
    } else {
        const double top = std::ldexp(1.0, f.bits - 1);
        double scaled = std::floor(x * top);
        int64_t value;
        if (std::isnan(scaled))
            value = 0;
        else if (scaled >= top)
            value = int64_t(top) - 1;
        else if (scaled < -top)
            value = -int64_t(top);
        else
            value = int64_t(scaled);
        word = uint64_t(value);  // two's complement, sign-extended over the container
    }
    storeWord(word, p, f.bytes, f.bigEndian);
}

}  // namespace

std::optional<SampleFormat> sampleFormat(int32_t type) {
    for (const SampleFormat& f : kFormats)
        if (f.type == type) return f;
    return std::nullopt;
}

std::string sampleTypeName(int32_t type) {
    if (auto f = sampleFormat(type)) return f->name;
    return "type " + std::to_string(type);
}

const SampleFormat* allSampleFormats(size_t* count) {
    *count = sizeof kFormats / sizeof kFormats[0];
    return kFormats;
}

void decodeSamples(const SampleFormat& f, const uint8_t* bytes, size_t stride, size_t count,
                   double* out) {
    for (size_t i = 0; i < count; ++i) out[i] = decodeOne(f, bytes + i * stride);
}

void encodeSamples(const SampleFormat& f, const double* in, size_t count, uint8_t* bytes,
                   size_t stride) {
    for (size_t i = 0; i < count; ++i) encodeOne(f, in[i], bytes + i * stride);
}

}  // namespace cli
