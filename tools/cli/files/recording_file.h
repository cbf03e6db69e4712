// A recording's WAV file, written under a temporary name beside its target ("take.wav" is
// written as "take.partial.wav", or "take.partial-2.wav" when that name is taken) and put in
// the target's place only when it is kept. So an existing file at the target stays as it was
// until a recording replaces it, and a recording that fails never touches it. The target is
// checked when the file is created, before the driver starts: a name that is empty or that of
// a directory or a device, or a file there that cannot be replaced, is refused and nothing is
// left behind.
#pragma once

#include <string>

#include "files/wav_file.h"

namespace cli {

// Why a file cannot be written at path, as a sentence naming it ("take.wav is a directory, not a
// file name"): an empty name, a directory, a device, a read-only file or one that cannot be
// replaced; "" when it can.
std::string outputFileProblem(const std::string& path);

// Whether two paths name the same file (the same file on disk where both exist, otherwise the
// same full path, without regard to case).
bool sameFile(const std::string& a, const std::string& b);

class RecordingFile {
public:
    RecordingFile() = default;
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;
    // Removes a temporary file that was neither kept nor set aside.
    ~RecordingFile();

    bool create(const std::string& target, const WavFormat& format, std::string& error);
    WavWriter& writer() { return writer_; }
    const std::string& temporaryPath() const { return temporary_; }

    // Completes the file and puts it in the target's place (replacing what was there).
    bool keep(std::string& error);
    // Completes the file and leaves it under its temporary name.
    bool setAside(std::string& error);
    // Closes and removes the temporary file.
    void discard();

private:
    WavWriter writer_;
    std::string target_, temporary_;
    bool open_ = false;
};

}  // namespace cli
