// ASIO sample types and their conversion to and from one common representation.
//
// The common representation is a double at full scale: integer samples map to [-1, 1) exactly
// (value / 2^(bits-1)), float samples pass through unchanged. A double holds every integer
// sample of up to 32 bits and every float sample without loss, so converting into it never
// rounds.
//
// Converting out of it:
// - to an integer type truncates toward minus infinity (no dither, no rounding): dropping
//   resolution is an arithmetic shift right, as 0x12345678 Int32 -> 0x1234 Int16 shows;
// - clips to the type's range: 1.0 and above become the largest value, below -1.0 the smallest;
//   NaN becomes 0;
// - to Float32 rounds to the nearest float (the cast); floats are not clipped.
//
// Byte order: LSB types are little-endian, MSB types big-endian, on every host. The Int32 types
// with 16, 18, 20 or 24 significant bits hold the sample in the low bits of a 32-bit word,
// sign-extended to the full word; reading one looks at the significant bits only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace cli {

enum class SampleKind { Int, Float };

struct SampleFormat {
    int32_t type;       // the ASIO sample type value
    const char* name;   // "Int32LSB24" (without the ASIOST prefix)
    int bytes;          // width in the buffer
    int bits;           // significant bits (for floats: 32 or 64)
    SampleKind kind;
    bool bigEndian;
};

// The format of an ASIO sample type; none for a type without a PCM width (DSD and unknown).
std::optional<SampleFormat> sampleFormat(int32_t type);

// "Int32LSB24", or "type 32" for a type without a format.
std::string sampleTypeName(int32_t type);

// Every type that has a format, in the order of their type values.
const SampleFormat* allSampleFormats(size_t* count);

// count samples of format f, read from bytes spaced stride bytes apart, into out[0..count).
void decodeSamples(const SampleFormat& f, const uint8_t* bytes, size_t stride, size_t count,
                   double* out);

// count samples from in[0..count) written as format f to bytes spaced stride bytes apart.
void encodeSamples(const SampleFormat& f, const double* in, size_t count, uint8_t* bytes,
                   size_t stride);

}  // namespace cli
