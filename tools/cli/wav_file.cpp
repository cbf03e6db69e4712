#include "wav_file.h"

#include <cerrno>
#include <cstring>

namespace cli {
namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
// The tail shared by the KSDATAFORMAT_SUBTYPE GUIDs: {0000xxxx-0000-0010-8000-00AA00389B71}.
constexpr uint8_t kSubtypeTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put16(std::vector<uint8_t>& v, uint16_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
void put32(std::vector<uint8_t>& v, uint32_t x) { put16(v, uint16_t(x)); put16(v, uint16_t(x >> 16)); }

// The little-endian container format of a WAV sample.
std::optional<SampleFormat> containerFormat(SampleKind kind, int bytes) {
    if (kind == SampleKind::Float) {
        if (bytes == 4) return sampleFormat(19);  // Float32LSB
        if (bytes == 8) return sampleFormat(20);  // Float64LSB
        return std::nullopt;
    }
    if (bytes == 2) return sampleFormat(16);  // Int16LSB
    if (bytes == 3) return sampleFormat(17);  // Int24LSB
    if (bytes == 4) return sampleFormat(18);  // Int32LSB
    return std::nullopt;
}

bool parseFmt(const uint8_t* p, uint32_t size, WavFormat& f, std::string& error) {
    if (size < 16) {
        error = "its fmt chunk is too short";
        return false;
    }
    uint16_t tag = le16(p);
    int channels = le16(p + 2);
    uint32_t rate = le32(p + 4);
    uint16_t blockAlign = le16(p + 12);
    int bits = le16(p + 14);
    int validBits = bits;
    if (tag == kTagExtensible) {
        if (size < 40 || le16(p + 16) < 22) {
            error = "its WAVE_FORMAT_EXTENSIBLE header is too short";
            return false;
        }
        validBits = le16(p + 18);
        if (std::memcmp(p + 26, kSubtypeTail, sizeof kSubtypeTail) != 0) {
            error = "its WAVE_FORMAT_EXTENSIBLE sub-format is not PCM or IEEE float";
            return false;
        }
        tag = le16(p + 24);
        if (validBits == 0) validBits = bits;
    }
    if (tag != kTagPcm && tag != kTagFloat) {
        error = "format tag " + std::to_string(tag) + " is not PCM or IEEE float";
        return false;
    }
    if (channels < 1) {
        error = "it has no channels";
        return false;
    }
    if (rate == 0) {
        error = "its sample rate is 0";
        return false;
    }
    if (blockAlign == 0 || blockAlign % channels != 0) {
        error = "its block alignment " + std::to_string(blockAlign) + " does not fit " +
                std::to_string(channels) + " channels";
        return false;
    }
    SampleKind kind = tag == kTagFloat ? SampleKind::Float : SampleKind::Int;
    int bytes = blockAlign / channels;
    auto container = containerFormat(kind, bytes);
    if (!container || validBits > 8 * bytes || (kind == SampleKind::Float && validBits != 8 * bytes)) {
        error = std::string(kind == SampleKind::Float ? "float " : "PCM ") + std::to_string(bits) +
                "-bit samples are not supported (PCM 16, 24, 32-bit and float 32, 64-bit are)";
        return false;
    }
    f.channels = channels;
    f.sampleRate = rate;
    f.sample = *container;
    f.validBits = validBits;
    return true;
}

}  // namespace

WavFormat wavFormatFor(int channels, uint32_t sampleRate, SampleKind kind, int bits) {
    WavFormat f;
    f.channels = channels;
    f.sampleRate = sampleRate;
    int bytes = kind == SampleKind::Float ? bits / 8 : (bits <= 16 ? 2 : bits <= 24 ? 3 : 4);
    f.sample = *containerFormat(kind, bytes);
    f.validBits = bits;
    return f;
}

std::string describe(const WavFormat& f) {
    int container = 8 * f.sample.bytes;
    std::string s = f.sample.kind == SampleKind::Float ? "float " : "PCM ";
    s += std::to_string(f.validBits) + "-bit";
    if (f.validBits != container) s += " in " + std::to_string(container);
    return s;
}

WavReader::~WavReader() {
    if (file_) std::fclose(file_);
}

bool WavReader::open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t riff[12];
    if (std::fread(riff, 1, 12, file_) != 12 || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = path + " is not a WAV file (no RIFF/WAVE header)";
        return false;
    }
    bool haveFmt = false;
    for (;;) {
        uint8_t head[8];
        if (std::fread(head, 1, 8, file_) != 8) {
            error = path + (haveFmt ? " has no data chunk" : " has no fmt chunk");
            return false;
        }
        uint32_t size = le32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            std::vector<uint8_t> body(size);
            if (std::fread(body.data(), 1, size, file_) != size) {
                error = path + " ends inside its fmt chunk";
                return false;
            }
            std::string why;
            if (!parseFmt(body.data(), size, format_, why)) {
                error = path + ": " + why;
                return false;
            }
            haveFmt = true;
            if (size & 1) std::fseek(file_, 1, SEEK_CUR);
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFmt) {
                error = path + " has its data chunk before the fmt chunk";
                return false;
            }
            // A writer that never completed its header leaves a size beyond the file's end.
            long start = std::ftell(file_);
            std::fseek(file_, 0, SEEK_END);
            uint64_t present = uint64_t(std::ftell(file_) - start);
            std::fseek(file_, start, SEEK_SET);
            uint64_t bytes = size < present ? size : present;
            totalFrames_ = framesLeft_ = bytes / (uint64_t(format_.sample.bytes) * format_.channels);
            return true;
        } else if (std::fseek(file_, long(size) + (size & 1), SEEK_CUR) != 0) {
            error = path + " ends inside a chunk";
            return false;
        }
    }
}

size_t WavReader::read(size_t frames, std::vector<double>& out) {
    if (frames > framesLeft_) frames = size_t(framesLeft_);
    size_t frameBytes = size_t(format_.sample.bytes) * format_.channels;
    raw_.resize(frames * frameBytes);
    size_t got = file_ ? std::fread(raw_.data(), 1, raw_.size(), file_) / frameBytes : 0;
    framesLeft_ = got < frames ? 0 : framesLeft_ - got;
    out.resize(got * format_.channels);
    decodeSamples(format_.sample, raw_.data(), format_.sample.bytes, out.size(), out.data());
    return got;
}

WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
}

bool WavWriter::create(const std::string& path, const WavFormat& format, std::string& error) {
    format_ = format;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const int container = 8 * format.sample.bytes;
    const bool extensible = format.channels > 2 || format.validBits != container;
    const uint16_t tag = format.sample.kind == SampleKind::Float ? kTagFloat : kTagPcm;
    const uint16_t blockAlign = uint16_t(format.sample.bytes * format.channels);

    std::vector<uint8_t> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    put32(h, 0);  // completed by close()
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(h, extensible ? 40 : 16);
    put16(h, extensible ? kTagExtensible : tag);
    put16(h, uint16_t(format.channels));
    put32(h, format.sampleRate);
    put32(h, format.sampleRate * blockAlign);
    put16(h, blockAlign);
    put16(h, uint16_t(container));
    if (extensible) {
        put16(h, 22);
        put16(h, uint16_t(format.validBits));
        put32(h, 0);  // no speaker positions
        put16(h, tag);
        h.insert(h.end(), kSubtypeTail, kSubtypeTail + sizeof kSubtypeTail);
    }
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    put32(h, 0);
    dataSizeOffset_ = long(h.size()) - 4;
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WavWriter::write(const double* interleaved, size_t frames) {
    size_t samples = frames * format_.channels;
    raw_.resize(samples * format_.sample.bytes);
    encodeSamples(format_.sample, interleaved, samples, raw_.data(), format_.sample.bytes);
    dataBytes_ += raw_.size();
    return std::fwrite(raw_.data(), 1, raw_.size(), file_) == raw_.size();
}

bool WavWriter::close() {
    if (!file_) return false;
    bool ok = true;
    if (dataBytes_ & 1) ok = std::fputc(0, file_) != EOF;
    std::vector<uint8_t> size;
    put32(size, uint32_t(dataSizeOffset_ - 4 + dataBytes_ + (dataBytes_ & 1)));
    put32(size, uint32_t(dataBytes_));
    ok = ok && std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(size.data(), 1, 4, file_) == 4;
    ok = ok && std::fseek(file_, dataSizeOffset_, SEEK_SET) == 0 &&
         std::fwrite(size.data() + 4, 1, 4, file_) == 4;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

}  // namespace cli
