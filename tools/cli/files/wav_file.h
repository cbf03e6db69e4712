// WAV files: reading PCM 16/24/32-bit and float 32/64-bit data with any channel count (plain
// or WAVE_FORMAT_EXTENSIBLE headers, RIFF, RF64 or BW64), and writing them as the samples arrive, of
// any length. Samples cross as interleaved frames in the common representation of
// sample_format.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/sample_format.h"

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
    // The whole frames that the file holds.
    uint64_t totalFrames() const { return totalFrames_; }
    // The frames its header announces: more than totalFrames when the file was cut short.
    uint64_t declaredFrames() const { return declaredFrames_; }
    // Its header gives no length, as a program writing to a pipe leaves it (a data size of
    // 0xFFFFFFFF or 0x7FFFF000 past the end of the file): the data runs to the end of the file.
    bool sizeLeftOpen() const { return sizeLeftOpen_; }
    // Reads up to frames frames into out (resized to frames read x channels); returns the
    // number of frames read, 0 at the end.
    size_t read(size_t frames, std::vector<double>& out);

private:
    FILE* file_ = nullptr;
    WavFormat format_;
    uint64_t totalFrames_ = 0;
    uint64_t declaredFrames_ = 0;
    bool sizeLeftOpen_ = false;
    uint64_t framesLeft_ = 0;
    std::vector<uint8_t> raw_;
};

// Writes as the frames arrive, in constant memory. The header reserves room (a JUNK chunk) for
// the ds64 chunk of RF64: a file whose RIFF size would pass 4 GiB becomes an RF64 file. Float
// data has the extended fmt chunk and a fact chunk, as the WAV conventions ask of data other
// than PCM. The sizes in the header are brought up to date by flush() and by close(), so that a
// file whose writer was cut off still reads up to its last flush; after a failed write (a full
// disk) the file keeps the whole frames that reached it and its header says just those.
class WavWriter {
public:
    // riffLimit: the largest RIFF or data size a plain RIFF header carries (a test sets it low).
    explicit WavWriter(uint64_t riffLimit = 0xFFFFFFFFu) : riffLimit_(riffLimit) {}
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    // Creates the file; on failure returns false with a message in error.
    bool create(const std::string& path, const WavFormat& format, std::string& error);
    // The same into a file opened for writing, which the writer then owns (and closes).
    bool create(FILE* file, const std::string& path, const WavFormat& format, std::string& error);
    // Appends frames interleaved frames.
    bool write(const double* interleaved, size_t frames);
    // Brings the header's sizes up to date and hands the file to the system.
    bool flush();
    // Completes the header's sizes and closes the file.
    bool close();
    uint64_t framesWritten() const;

private:
    bool writeSizes();

    uint64_t riffLimit_;
    FILE* file_ = nullptr;
    WavFormat format_;
    uint64_t dataBytes_ = 0;
    int64_t dataSizeOffset_ = 0;  // where the data chunk's size goes
    int64_t factOffset_ = 0;      // where the fact chunk's frame count goes; 0 without one
    std::vector<uint8_t> raw_;
};

}  // namespace cli
