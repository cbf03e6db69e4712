// The sample conversion of tonegate-cli: byte layout of every ASIO type, round trips, clipping
// and the truncation rule.
#include "driver/sample_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace cli;

namespace {

SampleFormat fmt(int32_t type) {
    auto f = sampleFormat(type);
    EXPECT_TRUE(f.has_value()) << type;
    return f.value_or(SampleFormat{});
}

std::vector<uint8_t> encode(int32_t type, double x) {
    SampleFormat f = fmt(type);
    std::vector<uint8_t> bytes(size_t(f.bytes));
    encodeSamples(f, &x, 1, bytes.data(), size_t(f.bytes));
    return bytes;
}

double decode(int32_t type, std::vector<uint8_t> bytes) {
    SampleFormat f = fmt(type);
    double x = 0;
    decodeSamples(f, bytes.data(), size_t(f.bytes), 1, &x);
    return x;
}

// Width of every type with a PCM layout, as the library counts them; everything else has none.
TEST(SampleFormat, WidthsAndNames) {
    struct Case { int32_t type; const char* name; int bytes; };
    const Case cases[] = {
        {0, "Int16MSB", 2},   {1, "Int24MSB", 3},    {2, "Int32MSB", 4},    {3, "Float32MSB", 4},
        {4, "Float64MSB", 8}, {8, "Int32MSB16", 4},  {9, "Int32MSB18", 4},  {10, "Int32MSB20", 4},
        {11, "Int32MSB24", 4}, {16, "Int16LSB", 2},  {17, "Int24LSB", 3},   {18, "Int32LSB", 4},
        {19, "Float32LSB", 4}, {20, "Float64LSB", 8}, {24, "Int32LSB16", 4}, {25, "Int32LSB18", 4},
        {26, "Int32LSB20", 4}, {27, "Int32LSB24", 4},
    };
    size_t count = 0;
    allSampleFormats(&count);
    EXPECT_EQ(count, std::size(cases));
    for (const Case& c : cases) {
        EXPECT_EQ(fmt(c.type).bytes, c.bytes) << c.name;
        EXPECT_EQ(sampleTypeName(c.type), c.name);
    }
    for (int32_t none : {5, 7, 12, 15, 21, 28, 32, 33, 40, -1})
        EXPECT_FALSE(sampleFormat(none).has_value()) << none;
    EXPECT_EQ(sampleTypeName(32), "type 32");
}

// -0.75 in every type: byte order, significant bits and sign extension over the container.
TEST(SampleFormat, ByteLayoutOfEveryType) {
    struct Case { int32_t type; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {16, {0x00, 0xA0}},
        {0, {0xA0, 0x00}},
        {17, {0x00, 0x00, 0xA0}},
        {1, {0xA0, 0x00, 0x00}},
        {18, {0x00, 0x00, 0x00, 0xA0}},
        {2, {0xA0, 0x00, 0x00, 0x00}},
        {24, {0x00, 0xA0, 0xFF, 0xFF}},
        {8, {0xFF, 0xFF, 0xA0, 0x00}},
        {25, {0x00, 0x80, 0xFE, 0xFF}},
        {9, {0xFF, 0xFE, 0x80, 0x00}},
        {26, {0x00, 0x00, 0xFA, 0xFF}},
        {10, {0xFF, 0xFA, 0x00, 0x00}},
        {27, {0x00, 0x00, 0xA0, 0xFF}},
        {11, {0xFF, 0xA0, 0x00, 0x00}},
        {19, {0x00, 0x00, 0x40, 0xBF}},
        {3, {0xBF, 0x40, 0x00, 0x00}},
        {20, {0, 0, 0, 0, 0, 0, 0xE8, 0xBF}},
        {4, {0xBF, 0xE8, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode(c.type, -0.75), c.bytes) << sampleTypeName(c.type);
        EXPECT_EQ(decode(c.type, c.bytes), -0.75) << sampleTypeName(c.type);
    }
}

// Every representable value of a type survives decode and encode unchanged, extremes included.
TEST(SampleFormat, RoundTripOfEveryType) {
    std::mt19937_64 rng(6);
    size_t count = 0;
    const SampleFormat* all = allSampleFormats(&count);
    for (const SampleFormat* f = all; f != all + count; ++f) {
        std::vector<double> values;
        if (f->kind == SampleKind::Int) {
            const int64_t top = int64_t(1) << (f->bits - 1);
            for (int64_t v : {-top, -top + 1, int64_t(-1), int64_t(0), int64_t(1), top - 1})
                values.push_back(std::ldexp(double(v), 1 - f->bits));
            std::uniform_int_distribution<int64_t> pick(-top, top - 1);
            for (int i = 0; i < 200; ++i) values.push_back(std::ldexp(double(pick(rng)), 1 - f->bits));
        } else {
            std::uniform_real_distribution<double> pick(-4.0, 4.0);
            for (int i = 0; i < 200; ++i)
                values.push_back(f->bytes == 4 ? double(float(pick(rng))) : pick(rng));
            values.push_back(f->bytes == 4 ? std::numeric_limits<float>::denorm_min()
                                           : std::numeric_limits<double>::denorm_min());
        }
        std::vector<uint8_t> bytes(values.size() * size_t(f->bytes));
        encodeSamples(*f, values.data(), values.size(), bytes.data(), size_t(f->bytes));
        std::vector<double> back(values.size());
        decodeSamples(*f, bytes.data(), size_t(f->bytes), back.size(), back.data());
        EXPECT_EQ(back, values) << f->name;
    }
}

// Out-of-range input clips to the type's own range, which for the Int32 types with fewer
// significant bits is not the container's.
TEST(SampleFormat, Clipping) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { int32_t type; double in; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {16, 1.0, {0xFF, 0x7F}},
        {16, 1.5, {0xFF, 0x7F}},
        {16, inf, {0xFF, 0x7F}},
        {16, -1.0, {0x00, 0x80}},
        {16, -7.0, {0x00, 0x80}},
        {16, -inf, {0x00, 0x80}},
        {16, std::nan(""), {0x00, 0x00}},
        {18, 2.0, {0xFF, 0xFF, 0xFF, 0x7F}},
        {18, -2.0, {0x00, 0x00, 0x00, 0x80}},
        {27, 1.0, {0xFF, 0xFF, 0x7F, 0x00}},
        {27, -1.5, {0x00, 0x00, 0x80, 0xFF}},
        {24, 1.0, {0xFF, 0x7F, 0x00, 0x00}},
        {9, -1.0, {0xFF, 0xFE, 0x00, 0x00}},
        {1, 3.0, {0x7F, 0xFF, 0xFF}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encode(c.type, c.in), c.bytes) << sampleTypeName(c.type) << " " << c.in;
    // Floats carry out-of-range values as they are.
    EXPECT_EQ(decode(19, encode(19, 1.5)), 1.5);
    EXPECT_EQ(decode(4, encode(4, -3.25)), -3.25);
}

// Dropping resolution truncates toward minus infinity: no rounding, no dither.
TEST(SampleFormat, TruncationTowardMinusInfinity) {
    struct Case { int32_t from; std::vector<uint8_t> in; int32_t to; std::vector<uint8_t> out; };
    const Case cases[] = {
        {18, {0x78, 0x56, 0x34, 0x12}, 16, {0x34, 0x12}},        // 0x12345678 -> 0x1234
        {18, {0xFF, 0xFF, 0xFF, 0xFF}, 16, {0xFF, 0xFF}},        // -1 LSB stays negative
        {18, {0xFF, 0xFF, 0x00, 0x80}, 17, {0xFF, 0x00, 0x80}},  // 0x8000FFFF -> 0x8000FF
        {17, {0xFF, 0x7F, 0x00}, 24, {0x7F, 0x00, 0x00, 0x00}},  // 0x007FFF -> 0x7F in 16 bits
        {18, {0xFF, 0xFF, 0xFF, 0x7F}, 26, {0xFF, 0xFF, 0x07, 0x00}},
    };
    for (const Case& c : cases) {
        double x = decode(c.from, c.in);
        EXPECT_EQ(encode(c.to, x), c.out) << sampleTypeName(c.from) << " -> " << sampleTypeName(c.to);
    }
    EXPECT_EQ(encode(16, 0.99999), (std::vector<uint8_t>{0xFF, 0x7F}));
    EXPECT_EQ(encode(16, -1e-9), (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(encode(16, 0.4999 / 32768), (std::vector<uint8_t>{0x00, 0x00}));
    EXPECT_EQ(encode(16, 0.9999 / 32768), (std::vector<uint8_t>{0x00, 0x00}));
}

// A reader looks only at the significant bits of an Int32 type with fewer of them.
TEST(SampleFormat, UpperBitsOfShortTypesAreIgnored) {
    EXPECT_EQ(decode(24, {0x00, 0x80, 0x34, 0x12}), -1.0);
    EXPECT_EQ(decode(8, {0x12, 0x34, 0x40, 0x00}), 0.5);
    EXPECT_EQ(decode(27, {0x00, 0x00, 0x40, 0xAB}), 0.5);
}

// Strided access reads and writes one channel of interleaved frames and nothing else.
TEST(SampleFormat, StrideSkipsOtherChannels) {
    SampleFormat f = fmt(16);
    std::vector<uint8_t> frames(12, 0xEE);  // three frames of two Int16 channels
    const double in[3] = {0.5, -0.5, 0.25};
    encodeSamples(f, in, 3, frames.data() + 2, 4);
    EXPECT_EQ(frames, (std::vector<uint8_t>{0xEE, 0xEE, 0x00, 0x40, 0xEE, 0xEE, 0x00, 0xC0, 0xEE,
                                            0xEE, 0x00, 0x20}));
    double out[3];
    decodeSamples(f, frames.data() + 2, 4, 3, out);
    EXPECT_EQ(std::vector<double>(out, out + 3), std::vector<double>(in, in + 3));
}

}  // namespace
