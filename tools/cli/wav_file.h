// WAV files: reading PCM 16/24/32-bit and float 32/64-bit data with any channel count (plain
// or WAVE_FORMAT_EXTENSIBLE headers), and writing them. Samples cross as interleaved frames in
// the common representation of sample_format.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sample_format.h"

namespace cli {

struct WavFormat {
    int channels = 0;
    uint32_t sampleRate = 0;
    SampleFormat sample{};  // the container: Int16LSB, Int24LSB, Int32LSB, Float32LSB, Float64LSB
    int validBits = 0;      // significant bits, at most the container's (left-justified in it)
};

// The WAV container for samples of this many significant bits: integers in 16, 24 or 32 bits,
// floats as they are.
WavFormat wavFormatFor(int channels, uint32_t sampleRate, SampleKind kind, int bits);

// "PCM 24-bit", "PCM 20-bit in 24", "float 32-bit".
std::string describe(const WavFormat& f);

class WavReader {
public:
    WavReader() = default;
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;
    ~WavReader();

    // Opens and checks the file; on failure returns false with a message in error.
    bool open(const std::string& path, std::string& error);
    const WavFormat& format() const { return format_; }
    uint64_t totalFrames() const { return totalFrames_; }
    // Reads up to frames frames into out (resized to frames read x channels); returns the
    // number of frames read, 0 at the end.
    size_t read(size_t frames, std::vector<double>& out);

private:
    FILE* file_ = nullptr;
    WavFormat format_;
    uint64_t totalFrames_ = 0;
    uint64_t framesLeft_ = 0;
    std::vector<uint8_t> raw_;
};

class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    bool create(const std::string& path, const WavFormat& format, std::string& error);
    // Appends frames interleaved frames.
    bool write(const double* interleaved, size_t frames);
    // Completes the header's sizes and closes the file.
    bool close();

private:
    FILE* file_ = nullptr;
    WavFormat format_;
    uint64_t dataBytes_ = 0;
    long dataSizeOffset_ = 0;  // where the data chunk's size goes
    std::vector<uint8_t> raw_;
};

}  // namespace cli
