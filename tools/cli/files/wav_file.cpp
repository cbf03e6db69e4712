#include "files/wav_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace cli {
namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
// The tail shared by the KSDATAFORMAT_SUBTYPE GUIDs: {0000xxxx-0000-0010-8000-00AA00389B71}.
constexpr uint8_t kSubtypeTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// File positions beyond 2 GiB.
int seekTo(FILE* f, int64_t offset, int whence) {
#ifdef _WIN32
    return _fseeki64(f, offset, whence);
#else
    return fseeko(f, off_t(offset), whence);
#endif
}
int64_t position(FILE* f) {
#ifdef _WIN32
    return _ftelli64(f);
#else
    return int64_t(ftello(f));
#endif
}
bool truncateTo(FILE* f, int64_t size) {
#ifdef _WIN32
    return _chsize_s(_fileno(f), size) == 0;
#else
    return ftruncate(fileno(f), off_t(size)) == 0;
#endif
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32; }
void put16(std::vector<uint8_t>& v, uint16_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
void put32(std::vector<uint8_t>& v, uint32_t x) { put16(v, uint16_t(x)); put16(v, uint16_t(x >> 16)); }
void put64(std::vector<uint8_t>& v, uint64_t x) { put32(v, uint32_t(x)); put32(v, uint32_t(x >> 32)); }
void tag(std::vector<uint8_t>& v, const char* t) { v.insert(v.end(), t, t + 4); }

// The body of a ds64 chunk: RIFF size, data size, sample count, an empty table.
constexpr uint32_t kDs64Size = 28;
constexpr uint32_t kSizeInDs64 = 0xFFFFFFFFu;

constexpr uint32_t kMostFmtBytes = 18 + 0xFFFF;

// The data sizes that programs writing to a pipe, unable to go back to the header, leave in it:
// 0xFFFFFFFF (ffmpeg) and 0x7FFFF000 (sox).
bool isOpenSize(uint32_t size) { return size == 0xFFFFFFFFu || size == 0x7FFFF000u; }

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
    if (bits == 0) {
        error = "its bits per sample are 0";
        return false;
    }
    if (blockAlign == 0 || blockAlign % channels != 0) {
        error = "its block alignment " + std::to_string(blockAlign) + " does not fit " +
                std::to_string(channels) + " channels";
        return false;
    }
    const int frameBytes = channels * ((bits + 7) / 8);
    if (blockAlign != frameBytes) {
        error = "its block alignment " + std::to_string(blockAlign) + " contradicts its format: " +
                std::to_string(channels) + (channels == 1 ? " channel" : " channels") + " of " +
                std::to_string(bits) + "-bit samples take " + std::to_string(frameBytes) + " bytes a frame";
        return false;
    }
    SampleKind kind = tag == kTagFloat ? SampleKind::Float : SampleKind::Int;
    int bytes = blockAlign / channels;
    if (validBits > 8 * bytes) {
        error = "its " + std::to_string(validBits) + " valid bits do not fit its " + std::to_string(8 * bytes) +
                "-bit samples";
        return false;
    }
    auto container = containerFormat(kind, bytes);
    if (!container || (kind == SampleKind::Float && validBits != 8 * bytes)) {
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
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR) {
        error = path + " is a directory, not a WAV file";
        return false;
    }
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t riff[12];
    const bool whole = std::fread(riff, 1, 12, file_) == 12;
    // BW64 (the broadcast form) is RF64 by another name.
    const bool rf64 = whole && (std::memcmp(riff, "RF64", 4) == 0 || std::memcmp(riff, "BW64", 4) == 0);
    if (!whole || (std::memcmp(riff, "RIFF", 4) != 0 && !rf64) || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        // The other members of the family, named as such: Wave64 starts with a GUID whose first
        // bytes read "riff", RIFX is the big-endian form.
        const char* other = !whole ? nullptr
                            : std::memcmp(riff, "riff", 4) == 0 ? "a Wave64 (.w64) file"
                            : std::memcmp(riff, "RIFX", 4) == 0 ? "a big-endian (RIFX) WAV file"
                                                                : nullptr;
        error = other ? path + " is " + other + ", which is not supported (little-endian RIFF, RF64 and BW64 are)"
                      : path + " is not a WAV file (no RIFF/WAVE header)";
        return false;
    }
    seekTo(file_, 0, SEEK_END);
    const int64_t fileSize = position(file_);
    seekTo(file_, 12, SEEK_SET);
    uint64_t ds64DataSize = 0;
    bool haveDs64 = false, haveFmt = false;
    for (;;) {
        uint8_t head[8];
        if (std::fread(head, 1, 8, file_) != 8) {
            error = path + (haveFmt ? " has no data chunk" : " has no fmt chunk");
            return false;
        }
        const uint32_t size = le32(head + 4);
        if (rf64 && std::memcmp(head, "ds64", 4) == 0) {
            uint8_t body[16];
            if (size < 16 || std::fread(body, 1, 16, file_) != 16 ||
                seekTo(file_, int64_t(size - 16) + (size & 1), SEEK_CUR) != 0) {
                error = path + " ends inside its ds64 chunk";
                return false;
            }
            ds64DataSize = le64(body + 8);
            haveDs64 = true;
        } else if (std::memcmp(head, "fmt ", 4) == 0) {
            // The largest format there is: the extended form with a cbSize of 65535.
            if (size > kMostFmtBytes) {
                error = path + ": its fmt chunk claims " + std::to_string(size) + " bytes, more than a format takes";
                return false;
            }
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
            if (size & 1) seekTo(file_, 1, SEEK_CUR);
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFmt) {
                error = path + " has its data chunk before the fmt chunk";
                return false;
            }
            if (rf64 && !haveDs64) {
                error = path + " is an RF64 file without a ds64 chunk";
                return false;
            }
            const uint64_t declared = rf64 && size == kSizeInDs64 ? ds64DataSize : size;
            // A writer that was cut off leaves a size beyond the file's end.
            const int64_t start = position(file_);
            seekTo(file_, 0, SEEK_END);
            const uint64_t present = uint64_t(position(file_) - start);
            seekTo(file_, start, SEEK_SET);
            const uint64_t frameBytes = uint64_t(format_.sample.bytes) * format_.channels;
            totalFrames_ = framesLeft_ = (declared < present ? declared : present) / frameBytes;
            sizeLeftOpen_ = !rf64 && isOpenSize(size) && declared > present;
            declaredFrames_ = sizeLeftOpen_ ? totalFrames_ : declared / frameBytes;
            return true;
        } else if (position(file_) + int64_t(size) > fileSize) {
            // A chunk that claims more than the file holds leaves no room for the data.
            error = path + ": its \"" + std::string(reinterpret_cast<const char*>(head), 4) + "\" chunk claims " +
                    std::to_string(size) + " bytes, past the end of the file, and no data chunk came before it";
            return false;
        } else if (seekTo(file_, int64_t(size) + (size & 1), SEEK_CUR) != 0) {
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
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    return create(file, path, format, error);
}

bool WavWriter::create(FILE* file, const std::string& path, const WavFormat& format,
                       std::string& error) {
    file_ = file;
    format_ = format;
    dataBytes_ = 0;
    factOffset_ = 0;
    // Unbuffered: what a write reports as written is in the file, so that after a failed write
    // the header can be made to match the data.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    const bool isFloat = format.sample.kind == SampleKind::Float;
    const int container = 8 * format.sample.bytes;
    // Integers of more than two channels, or fewer bits than their container, take the
    // extensible form. Float data keeps the plain form (IEEE float, cbSize 0) at any channel
    // count: common readers (sox) warn about an extensible float header.
    const bool extensible = !isFloat && (format.channels > 2 || format.validBits != container);
    const uint16_t formatTag = format.sample.kind == SampleKind::Float ? kTagFloat : kTagPcm;
    const uint16_t blockAlign = uint16_t(format.sample.bytes * format.channels);

    std::vector<uint8_t> h;
    tag(h, "RIFF");
    put32(h, 0);  // completed by writeSizes()
    tag(h, "WAVE");
    tag(h, "JUNK");  // becomes the ds64 chunk of an RF64 file
    put32(h, kDs64Size);
    h.insert(h.end(), kDs64Size, 0);
    // Data other than PCM takes the extended fmt chunk (cbSize, 0 in the plain form) and a fact
    // chunk with the sample frames.
    tag(h, "fmt ");
    put32(h, extensible ? 40 : isFloat ? 18 : 16);
    put16(h, extensible ? kTagExtensible : formatTag);
    put16(h, uint16_t(format.channels));
    put32(h, format.sampleRate);
    put32(h, format.sampleRate * blockAlign);
    put16(h, blockAlign);
    put16(h, uint16_t(container));
    if (extensible) {
        put16(h, 22);
        put16(h, uint16_t(format.validBits));
        put32(h, 0);  // no speaker positions
        put16(h, formatTag);
        h.insert(h.end(), kSubtypeTail, kSubtypeTail + sizeof kSubtypeTail);
    } else if (isFloat) {
        put16(h, 0);
    }
    if (isFloat) {
        tag(h, "fact");
        put32(h, 4);
        put32(h, 0);  // completed by writeSizes()
        factOffset_ = int64_t(h.size()) - 4;
    }
    tag(h, "data");
    put32(h, 0);
    dataSizeOffset_ = int64_t(h.size()) - 4;
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool WavWriter::write(const double* interleaved, size_t frames) {
    const size_t samples = frames * size_t(format_.channels);
    raw_.resize(samples * size_t(format_.sample.bytes));
    encodeSamples(format_.sample, interleaved, samples, raw_.data(), size_t(format_.sample.bytes));
    const size_t written = file_ ? std::fwrite(raw_.data(), 1, raw_.size(), file_) : 0;
    if (written == raw_.size()) {
        dataBytes_ += written;
        return true;
    }
    // A short write (the disk is full): the data keeps the whole frames that reached the file,
    // the rest is cut off, and the header says so.
    const uint64_t frameBytes = uint64_t(format_.sample.bytes) * uint64_t(format_.channels);
    dataBytes_ += written - written % frameBytes;
    if (file_) {
        truncateTo(file_, dataSizeOffset_ + 4 + int64_t(dataBytes_));
        writeSizes();
        // The file now says what it holds: the failed write's error is dealt with (some C
        // libraries' fclose would report it again, as if completing the file had failed).
        std::clearerr(file_);
    }
    return false;
}

uint64_t WavWriter::framesWritten() const {
    return dataBytes_ / (uint64_t(format_.sample.bytes) * uint64_t(format_.channels));
}

// The sizes as the data stand (a pad byte after odd data counted), then back to the end.
bool WavWriter::writeSizes() {
    const uint64_t dataStart = uint64_t(dataSizeOffset_) + 4;
    const uint64_t riffSize = dataStart - 8 + dataBytes_ + (dataBytes_ & 1);
    std::vector<uint8_t> head, ds64, dataSize;
    if (riffSize > riffLimit_ || dataBytes_ > riffLimit_) {
        tag(head, "RF64");
        put32(head, kSizeInDs64);
        tag(head, "WAVE");
        tag(head, "ds64");
        put32(head, kDs64Size);
        put64(head, riffSize);
        put64(head, dataBytes_);
        put64(head, framesWritten());
        put32(head, 0);
        put32(dataSize, kSizeInDs64);
    } else {
        tag(head, "RIFF");
        put32(head, uint32_t(riffSize));
        put32(dataSize, uint32_t(dataBytes_));
    }
    std::vector<uint8_t> frames;
    put32(frames, uint32_t(std::min<uint64_t>(framesWritten(), 0xFFFFFFFFu)));
    return seekTo(file_, 0, SEEK_SET) == 0 &&
           std::fwrite(head.data(), 1, head.size(), file_) == head.size() &&
           (factOffset_ == 0 || (seekTo(file_, factOffset_, SEEK_SET) == 0 &&
                                 std::fwrite(frames.data(), 1, 4, file_) == 4)) &&
           seekTo(file_, dataSizeOffset_, SEEK_SET) == 0 &&
           std::fwrite(dataSize.data(), 1, 4, file_) == 4 && seekTo(file_, 0, SEEK_END) == 0;
}

bool WavWriter::flush() {
    return file_ && writeSizes() && std::fflush(file_) == 0;
}

bool WavWriter::close() {
    if (!file_) return false;
    bool ok = true;
    if (dataBytes_ & 1) ok = std::fputc(0, file_) != EOF;
    ok = writeSizes() && ok;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

}  // namespace cli
