// WAV reading and writing of tonegate-cli.
#include "files/wav_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace cli;

namespace {

// A scratch file of the test's own name, removed at the end.
class WavFile : public ::testing::Test {
protected:
    std::string path = ::testing::TempDir() + "tonegate_cli_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
    void TearDown() override { std::remove(path.c_str()); }

    void writeBytes(const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
    }
    std::vector<uint8_t> readBytes() {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

void put16(std::vector<uint8_t>& v, uint16_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
void put32(std::vector<uint8_t>& v, uint32_t x) { put16(v, uint16_t(x)); put16(v, uint16_t(x >> 16)); }
void tag(std::vector<uint8_t>& v, const char* t) { v.insert(v.end(), t, t + 4); }

// A WAV file built chunk by chunk, each chunk of its data's size unless another is given.
struct Builder {
    std::vector<uint8_t> body;
    Builder& chunk(const char* id, const std::vector<uint8_t>& data, std::optional<uint32_t> size = std::nullopt) {
        tag(body, id);
        put32(body, size ? *size : uint32_t(data.size()));
        body.insert(body.end(), data.begin(), data.end());
        if (data.size() & 1) body.push_back(0);
        return *this;
    }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> v;
        tag(v, "RIFF");
        put32(v, uint32_t(body.size() + 4));
        tag(v, "WAVE");
        v.insert(v.end(), body.begin(), body.end());
        return v;
    }
};

std::vector<uint8_t> fmtChunk(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits,
                              uint16_t blockAlign) {
    std::vector<uint8_t> v;
    put16(v, formatTag);
    put16(v, channels);
    put32(v, rate);
    put32(v, rate * blockAlign);
    put16(v, blockAlign);
    put16(v, bits);
    return v;
}

std::vector<uint8_t> extensibleChunk(uint16_t channels, uint16_t bits, uint16_t validBits,
                                     uint16_t subtype) {
    std::vector<uint8_t> v = fmtChunk(0xFFFE, channels, 48000, bits, uint16_t(channels * bits / 8));
    put16(v, 22);
    put16(v, validBits);
    put32(v, 0);
    put16(v, subtype);
    v.insert(v.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
    return v;
}

std::vector<double> readAll(WavReader& r) {
    std::vector<double> all, part;
    while (r.read(3, part) > 0) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Every writable format and channel layout reads back as written.
TEST_F(WavFile, WriteThenReadEveryFormat) {
    struct Case { SampleKind kind; int bits; int channels; };
    const Case cases[] = {
        {SampleKind::Int, 16, 2}, {SampleKind::Int, 24, 1},   {SampleKind::Int, 32, 2},
        {SampleKind::Int, 20, 2}, {SampleKind::Int, 18, 3},   {SampleKind::Float, 32, 2},
        {SampleKind::Float, 64, 5}, {SampleKind::Int, 16, 8},
    };
    for (const Case& c : cases) {
        WavFormat f = wavFormatFor(c.channels, 44100, c.kind, c.bits);
        std::vector<double> frames;
        for (int i = 0; i < 7 * c.channels; ++i)  // multiples of 1/64: exact in every format
            frames.push_back(((i * 37) % 64 - 32) / 64.0);
        std::string error;
        WavWriter w;
        ASSERT_TRUE(w.create(path, f, error)) << error;
        ASSERT_TRUE(w.write(frames.data(), 4));
        ASSERT_TRUE(w.write(frames.data() + 4 * c.channels, 3));
        ASSERT_TRUE(w.close());

        WavReader r;
        ASSERT_TRUE(r.open(path, error)) << error;
        EXPECT_EQ(r.format().channels, c.channels);
        EXPECT_EQ(r.format().sampleRate, 44100u);
        EXPECT_EQ(r.format().validBits, c.bits);
        EXPECT_EQ(r.format().sample.type, f.sample.type);
        EXPECT_EQ(r.totalFrames(), 7u);
        EXPECT_EQ(readAll(r), frames) << describe(f);
    }
}

// The exact bytes of a small stereo 16-bit file: header sizes included, and the room that an
// RF64 header would need kept free in a JUNK chunk.
TEST_F(WavFile, HeaderOfPlainPcm) {
    std::string error;
    WavWriter w;
    ASSERT_TRUE(w.create(path, wavFormatFor(2, 48000, SampleKind::Int, 16), error)) << error;
    const double frame[2] = {0.5, -1.0};
    ASSERT_TRUE(w.write(frame, 1));
    ASSERT_TRUE(w.close());
    std::vector<uint8_t> want = Builder()
                                    .chunk("JUNK", std::vector<uint8_t>(28, 0))
                                    .chunk("fmt ", fmtChunk(1, 2, 48000, 16, 4))
                                    .chunk("data", {0x00, 0x40, 0x00, 0x80})
                                    .bytes();
    EXPECT_EQ(readBytes(), want);
}

// Float data: the fmt chunk with its cbSize (0) and a fact chunk with the frame count.
TEST_F(WavFile, HeaderOfFloat) {
    std::string error;
    WavWriter w;
    ASSERT_TRUE(w.create(path, wavFormatFor(1, 48000, SampleKind::Float, 32), error)) << error;
    const double samples[2] = {0.5, -1.0};
    ASSERT_TRUE(w.write(samples, 2));
    ASSERT_TRUE(w.close());
    std::vector<uint8_t> fmt = fmtChunk(3, 1, 48000, 32, 4);
    put16(fmt, 0);
    std::vector<uint8_t> want = Builder()
                                    .chunk("JUNK", std::vector<uint8_t>(28, 0))
                                    .chunk("fmt ", fmt)
                                    .chunk("fact", {2, 0, 0, 0})
                                    .chunk("data", {0, 0, 0, 0x3F, 0, 0, 0x80, 0xBF})
                                    .bytes();
    EXPECT_EQ(readBytes(), want);
}

// Resolutions below the container, and more than two channels, use the extensible header.
TEST_F(WavFile, HeaderOfExtensible) {
    std::string error;
    WavWriter w;
    ASSERT_TRUE(w.create(path, wavFormatFor(1, 48000, SampleKind::Int, 20), error)) << error;
    const double sample = 0.5;
    ASSERT_TRUE(w.write(&sample, 1));
    ASSERT_TRUE(w.close());
    std::vector<uint8_t> want = Builder()
                                    .chunk("JUNK", std::vector<uint8_t>(28, 0))
                                    .chunk("fmt ", extensibleChunk(1, 24, 20, 1))
                                    .chunk("data", {0x00, 0x00, 0x40})
                                    .bytes();
    EXPECT_EQ(readBytes(), want);
}

// What other writers produce: chunks before and between, odd chunk sizes, extensible float,
// data of an odd size (whole frames are read; a size left open: StreamingWritersLeaveTheSizeOpen).
TEST_F(WavFile, ReadsOtherWritersFiles) {
    std::string error;
    {
        writeBytes(Builder()
                       .chunk("LIST", {'a', 'b', 'c'})
                       .chunk("fmt ", fmtChunk(1, 1, 8000, 24, 3))
                       .chunk("fact", {1, 0, 0, 0})
                       .chunk("data", {0x00, 0x00, 0xC0, 0x00, 0x00, 0x40})
                       .bytes());
        WavReader r;
        ASSERT_TRUE(r.open(path, error)) << error;
        EXPECT_EQ(readAll(r), (std::vector<double>{-0.5, 0.5}));
    }
    {
        writeBytes(Builder()
                       .chunk("fmt ", extensibleChunk(2, 32, 32, 3))
                       .chunk("data", {0, 0, 0x80, 0x3F, 0, 0, 0x80, 0xBE})
                       .bytes());
        WavReader r;
        ASSERT_TRUE(r.open(path, error)) << error;
        EXPECT_EQ(r.format().sample.kind, SampleKind::Float);
        EXPECT_EQ(readAll(r), (std::vector<double>{1.0, -0.25}));
    }
    {
        writeBytes(Builder()
                       .chunk("fmt ", fmtChunk(1, 1, 8000, 16, 2))
                       .chunk("data", {0x00, 0x40, 0x00, 0xC0, 0x01})
                       .bytes());
        WavReader r;
        ASSERT_TRUE(r.open(path, error)) << error;
        EXPECT_EQ(r.totalFrames(), 2u);  // the whole frames that the file holds
        EXPECT_EQ(readAll(r), (std::vector<double>{0.5, -0.5}));
    }
}

uint32_t at32(const std::vector<uint8_t>& v, size_t offset) {
    return uint32_t(v[offset]) | uint32_t(v[offset + 1]) << 8 | uint32_t(v[offset + 2]) << 16 |
           uint32_t(v[offset + 3]) << 24;
}
uint64_t at64(const std::vector<uint8_t>& v, size_t offset) {
    return uint64_t(at32(v, offset)) | uint64_t(at32(v, offset + 4)) << 32;
}
std::string tagAt(const std::vector<uint8_t>& v, size_t offset) {
    return std::string(v.begin() + long(offset), v.begin() + long(offset) + 4);
}

// Past the largest size a RIFF header holds (here lowered to 100 bytes), the file becomes RF64:
// the JUNK chunk turns into ds64 with the 64-bit sizes, the 32-bit sizes read 0xFFFFFFFF, and
// the file reads back whole. Up to the limit it stays RIFF.
TEST_F(WavFile, BecomesRf64PastTheRiffLimit) {
    const WavFormat f = wavFormatFor(1, 8000, SampleKind::Int, 16);
    const size_t headerBytes = 12 + 36 + 24 + 8;  // RIFF/WAVE, JUNK, fmt, data head
    struct Case { size_t frames; bool rf64; };
    // RIFF size = headerBytes - 8 + 2 * frames: 100 at 14 frames.
    for (const Case& c : {Case{14, false}, Case{15, true}, Case{40, true}}) {
        std::vector<double> samples(c.frames);
        for (size_t i = 0; i < c.frames; ++i) samples[i] = (int(i % 17) - 8) / 16.0;
        std::string error;
        WavWriter w(100);
        ASSERT_TRUE(w.create(path, f, error)) << error;
        ASSERT_TRUE(w.write(samples.data(), c.frames));
        ASSERT_TRUE(w.close());
        const std::vector<uint8_t> bytes = readBytes();
        ASSERT_EQ(bytes.size(), headerBytes + 2 * c.frames);
        const uint64_t riffSize = bytes.size() - 8;
        EXPECT_EQ(tagAt(bytes, 0), c.rf64 ? "RF64" : "RIFF") << c.frames;
        EXPECT_EQ(tagAt(bytes, 12), c.rf64 ? "ds64" : "JUNK");
        EXPECT_EQ(tagAt(bytes, headerBytes - 8), "data");
        if (c.rf64) {
            EXPECT_EQ(at32(bytes, 4), 0xFFFFFFFFu);
            EXPECT_EQ(at32(bytes, 16), 28u);
            EXPECT_EQ(at64(bytes, 20), riffSize);
            EXPECT_EQ(at64(bytes, 28), 2 * c.frames);
            EXPECT_EQ(at64(bytes, 36), c.frames);
            EXPECT_EQ(at32(bytes, 44), 0u);
            EXPECT_EQ(at32(bytes, headerBytes - 4), 0xFFFFFFFFu);
        } else {
            EXPECT_EQ(at32(bytes, 4), riffSize);
            EXPECT_EQ(at32(bytes, headerBytes - 4), 2 * c.frames);
        }
        WavReader r;
        ASSERT_TRUE(r.open(path, error)) << error;
        EXPECT_EQ(r.totalFrames(), c.frames);
        EXPECT_EQ(r.declaredFrames(), c.frames);
        EXPECT_EQ(readAll(r), samples) << c.frames;
    }
}

// BW64, the broadcast form of RF64, reads as RF64 does.
TEST_F(WavFile, ReadsBw64) {
    const std::vector<double> samples = {0.5, -0.25, 0.125, -1.0};
    std::string error;
    WavWriter w(10);
    ASSERT_TRUE(w.create(path, wavFormatFor(1, 8000, SampleKind::Int, 16), error)) << error;
    ASSERT_TRUE(w.write(samples.data(), samples.size()));
    ASSERT_TRUE(w.close());
    std::vector<uint8_t> bytes = readBytes();
    ASSERT_EQ(tagAt(bytes, 0), "RF64");
    std::copy_n("BW64", 4, bytes.begin());
    writeBytes(bytes);
    WavReader r;
    ASSERT_TRUE(r.open(path, error)) << error;
    EXPECT_EQ(readAll(r), samples);
}

// A recording in progress reads, after each flush, up to what was flushed: the header is kept
// up to date as the audio arrives, not only at the end.
TEST_F(WavFile, FlushedHeaderCoversWhatWasWritten) {
    std::string error;
    WavWriter w;
    ASSERT_TRUE(w.create(path, wavFormatFor(2, 8000, SampleKind::Int, 24), error)) << error;
    const std::vector<double> frames(2 * 5, 0.25);
    for (uint64_t written = 5; written <= 15; written += 5) {
        ASSERT_TRUE(w.write(frames.data(), 5));
        ASSERT_TRUE(w.flush());
        EXPECT_EQ(w.framesWritten(), written);
        WavReader r;
        ASSERT_TRUE(r.open(path, error)) << error;
        EXPECT_EQ(r.declaredFrames(), written);
        EXPECT_EQ(r.totalFrames(), written);
    }
    ASSERT_TRUE(w.close());
}

// A data size that a program writing to a pipe leaves (ffmpeg's, sox's) gives no length: the
// data runs to the end of the file, which is not cut short. Any other size past the end is a
// file cut short.
TEST_F(WavFile, StreamingWritersLeaveTheSizeOpen) {
    struct Case { uint32_t size; size_t dataBytes; bool open; uint64_t declared; };
    for (const Case& c : {Case{0xFFFFFFFFu, 6, true, 3}, Case{0x7FFFF000u, 6, true, 3},
                          Case{0x7FFFF002u, 6, false, 0x3FFFF801}, Case{400, 6, false, 200}}) {
        writeBytes(Builder()
                       .chunk("fmt ", fmtChunk(1, 1, 8000, 16, 2))
                       .chunk("data", std::vector<uint8_t>(c.dataBytes, 0x10), c.size)
                       .bytes());
        WavReader r;
        std::string error;
        ASSERT_TRUE(r.open(path, error)) << error;
        EXPECT_EQ(r.sizeLeftOpen(), c.open) << c.size;
        EXPECT_EQ(r.totalFrames(), 3u) << c.size;
        EXPECT_EQ(r.declaredFrames(), c.declared) << c.size;
    }
}

// A file cut short: the frames that are there, and the count its header announced.
TEST_F(WavFile, TellsAFileShorterThanItsHeader) {
    writeBytes(Builder()
                   .chunk("fmt ", fmtChunk(1, 2, 8000, 16, 4))
                   .chunk("data", {0x00, 0x40, 0x00, 0xC0, 0x00, 0x20}, 400)
                   .bytes());
    WavReader r;
    std::string error;
    ASSERT_TRUE(r.open(path, error)) << error;
    EXPECT_EQ(r.totalFrames(), 1u);
    EXPECT_EQ(r.declaredFrames(), 100u);
}

// Files that cannot be played, each with a message that says why.
TEST_F(WavFile, RefusesWithReason) {
    struct Case { const char* what; std::vector<uint8_t> bytes; const char* message; };
    const std::vector<uint8_t> data = {0, 0, 0, 0};
    const Case cases[] = {
        {"not RIFF", {'J', 'U', 'N', 'K', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "is not a WAV file"},
        {"Wave64", {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB},
         "is a Wave64 (.w64) file, which is not supported (little-endian RIFF, RF64 and BW64 are)"},
        {"RIFX", {'R', 'I', 'F', 'X', 0, 0, 0, 4, 'W', 'A', 'V', 'E'},
         "is a big-endian (RIFX) WAV file, which is not supported"},
        {"RF64 without ds64",
         [] {
             std::vector<uint8_t> v = Builder().chunk("fmt ", fmtChunk(1, 1, 8000, 16, 2)).chunk("data", {0, 0}).bytes();
             std::copy_n("RF64", 4, v.begin());
             return v;
         }(),
         "RF64 file without a ds64 chunk"},
        {"8-bit", Builder().chunk("fmt ", fmtChunk(1, 1, 8000, 8, 1)).chunk("data", data).bytes(),
         "PCM 8-bit samples are not supported"},
        {"ADPCM", Builder().chunk("fmt ", fmtChunk(2, 1, 8000, 4, 256)).chunk("data", data).bytes(),
         "format tag 2 is not PCM or IEEE float"},
        {"float16", Builder().chunk("fmt ", fmtChunk(3, 1, 8000, 16, 2)).chunk("data", data).bytes(),
         "float 16-bit samples are not supported"},
        {"block align against the format",
         Builder().chunk("fmt ", fmtChunk(1, 2, 8000, 16, 6)).chunk("data", data).bytes(),
         "its block alignment 6 contradicts its format: 2 channels of 16-bit samples take 4 bytes a frame"},
        {"block align against a mono format",
         Builder().chunk("fmt ", fmtChunk(1, 1, 8000, 16, 3)).chunk("data", data).bytes(),
         "its block alignment 3 contradicts its format: 1 channel of 16-bit samples take 2 bytes a frame"},
        {"no data", Builder().chunk("fmt ", fmtChunk(1, 1, 8000, 16, 2)).bytes(), "has no data chunk"},
        {"no fmt", Builder().chunk("data", data).bytes(), "data chunk before the fmt chunk"},
        {"no channels", Builder().chunk("fmt ", fmtChunk(1, 0, 8000, 16, 2)).chunk("data", data).bytes(),
         "no channels"},
        {"other subformat",
         Builder().chunk("fmt ", extensibleChunk(1, 16, 16, 2)).chunk("data", data).bytes(),
         "not PCM or IEEE float"},
        {"valid bits above container",
         Builder().chunk("fmt ", extensibleChunk(1, 16, 20, 1)).chunk("data", data).bytes(),
         "its 20 valid bits do not fit its 16-bit samples"},
        {"no bits per sample", Builder().chunk("fmt ", fmtChunk(1, 2, 8000, 0, 4)).chunk("data", data).bytes(),
         "its bits per sample are 0"},
        // Sizes claimed past the file's end: refused before anything of that size is read.
        {"fmt chunk of gigabytes",
         Builder().chunk("fmt ", fmtChunk(1, 1, 8000, 16, 2), 0xFFFFFFF0).chunk("data", data).bytes(),
         "its fmt chunk claims 4294967280 bytes, more than a format takes"},
        {"chunk past the end",
         Builder().chunk("fmt ", fmtChunk(1, 1, 8000, 16, 2)).chunk("LIST", {'I', 'N', 'F', 'O'}, 0x7FFFFFF0).bytes(),
         "its \"LIST\" chunk claims 2147483632 bytes, past the end of the file"},
    };
    for (const Case& c : cases) {
        writeBytes(c.bytes);
        WavReader r;
        std::string error;
        EXPECT_FALSE(r.open(path, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    WavReader r;
    std::string error;
    EXPECT_FALSE(r.open(path + ".missing", error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    EXPECT_FALSE(r.open(::testing::TempDir(), error));
    EXPECT_NE(error.find("is a directory, not a WAV file"), std::string::npos) << error;
}

// Every format that recordings are written in (integers in whole containers, floats, plain and
// extensible headers), read by other programs without a warning: sox (which reads the data to
// the end), libsndfile and, for plain PCM, Python's wave module.
TEST_F(WavFile, OtherProgramsReadEveryFormatWithoutWarning) {
    struct Case { SampleKind kind; int bits; int channels; };
    const Case cases[] = {
        {SampleKind::Int, 16, 1},   {SampleKind::Int, 16, 2},   {SampleKind::Int, 24, 2},
        {SampleKind::Int, 32, 2},   {SampleKind::Int, 24, 3},   {SampleKind::Int, 16, 8},
        {SampleKind::Float, 32, 1}, {SampleKind::Float, 32, 2}, {SampleKind::Float, 64, 2},
        {SampleKind::Float, 32, 4}, {SampleKind::Float, 64, 12},
    };
    const std::string errors = path + ".stderr";
    for (const Case& c : cases) {
        const WavFormat f = wavFormatFor(c.channels, 48000, c.kind, c.bits);
        const std::vector<double> frames(size_t(1001 * c.channels), 0.25);
        std::string error;
        WavWriter w;
        ASSERT_TRUE(w.create(path, f, error)) << error;
        ASSERT_TRUE(w.write(frames.data(), 1001));
        ASSERT_TRUE(w.close());
        const std::string readers[] = {
            "sox -V2 '" + path + "' -t null /dev/null",
            TG_PYTHON " " TG_CLI_TEST_DIR "/read_wav.py '" + path + "' 1001 " + std::to_string(c.channels),
        };
        for (const std::string& reader : readers) {
            const int status = std::system((reader + " >'" + errors + "' 2>&1").c_str());
            std::ifstream in(errors);
            const std::string said{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            EXPECT_EQ(status, 0) << describe(f) << ", " << c.channels << " ch: " << reader << "\n" << said;
            EXPECT_EQ(said, "") << describe(f) << ", " << c.channels << " ch: " << reader;
        }
    }
    std::remove(errors.c_str());
}

// A write that fails part of the way (the file may grow no further, as on a full disk): the
// file keeps the whole frames that reached it, and its header says just those, for this
// reader and for sox alike.
TEST_F(WavFile, HeaderMatchesTheDataAfterAFailedWrite) {
    struct Case { SampleKind kind; int bits; int channels; };
    const Case cases[] = {{SampleKind::Int, 24, 3}, {SampleKind::Float, 32, 2}, {SampleKind::Int, 16, 1}};
    for (const Case& c : cases) {
        const WavFormat f = wavFormatFor(c.channels, 48000, c.kind, c.bits);
        const std::vector<double> block(size_t(1000 * c.channels), 0.5);
        constexpr rlim_t kLimit = 20001;  // bytes: the header and a part of the data
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails (EFBIG) instead
            const rlimit limit = {kLimit, kLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::string error;
            WavWriter w;
            if (!w.create(path, f, error)) _exit(2);
            int failed = 0;
            for (int i = 0; i < 10 && !failed; ++i) failed = !(w.write(block.data(), 1000) && w.flush());
            w.close();
            _exit(failed ? 0 : 3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(f) << ": " << status;
        WavReader r;
        std::string error;
        ASSERT_TRUE(r.open(path, error)) << error;
        EXPECT_EQ(r.declaredFrames(), r.totalFrames()) << describe(f);
        EXPECT_GT(r.totalFrames(), 0u);
        const uint64_t frameBytes = uint64_t(f.sample.bytes) * uint64_t(c.channels);
        const size_t header = readBytes().size() - size_t(r.totalFrames() * frameBytes);
        EXPECT_LE(readBytes().size(), size_t(kLimit));
        EXPECT_LT(header, 120u) << describe(f);
        const std::string errors = path + ".stderr";
        EXPECT_EQ(std::system(("sox -V2 '" + path + "' -t null /dev/null 2>'" + errors + "'").c_str()), 0);
        std::ifstream in(errors);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "")
            << describe(f);
        std::remove(errors.c_str());
    }
}

}  // namespace
