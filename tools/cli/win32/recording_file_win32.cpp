#include "files/recording_file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

namespace cli {
namespace {

// "dir\take.wav" -> "dir\take.partial-N.wav" (no "-N" for 1); the extension kept.
std::string temporaryName(const std::string& target, int n) {
    const size_t slash = target.find_last_of("\\/");
    const size_t dot = target.find_last_of('.');
    const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = extension ? target.substr(0, dot) : target;
    const std::string suffix = n == 1 ? ".partial" : ".partial-" + std::to_string(n);
    return stem + suffix + (extension ? target.substr(dot) : ".wav");
}

std::string lastError() {
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(),
                   0, text, sizeof text, nullptr);
    std::string s = text;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
    return s;
}

std::string fullPath(const std::string& path) {
    char full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full, n) : path;
}

// Whether a path names a device (NUL, CON, COM1...: the full path of a reserved name is
// "\\.\NAME") or an existing thing that is not a file on a disk.
bool isDevice(const std::string& path) {
    if (fullPath(path).rfind("\\\\.\\", 0) == 0) return true;
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool device = GetFileType(h) != FILE_TYPE_DISK;
    CloseHandle(h);
    return device;
}

// The volume and file index of an existing file: its identity whatever the path.
bool fileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}

}  // namespace

std::string outputFileProblem(const std::string& target) {
    if (target.empty()) return "the output file name is empty";
    // A device cannot be replaced by a file; the temporary name beside it may be the device too.
    if (isDevice(target) || isDevice(temporaryName(target, 1)))
        return target + " is a device, not a file name";
    const char last = target.back();
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (last == '\\' || last == '/' || last == ':' ||
        (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)))
        return target + " is a directory, not a file name";
    if (attributes == INVALID_FILE_ATTRIBUTES) return "";
    if (attributes & FILE_ATTRIBUTE_READONLY) return target + " is read-only: it cannot be replaced";
    // Replacing it takes the right to delete it, and nobody holding it open without sharing that.
    HANDLE h = CreateFileA(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return target + " cannot be replaced: " + lastError();
    CloseHandle(h);
    return "";
}

bool sameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION x, y;
    if (fileIdentity(a, x) && fileIdentity(b, y))
        return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
               x.nFileIndexLow == y.nFileIndexLow;
    return _stricmp(fullPath(a).c_str(), fullPath(b).c_str()) == 0;
}

RecordingFile::~RecordingFile() { discard(); }

bool RecordingFile::create(const std::string& target, const WavFormat& format, std::string& error) {
    target_ = target;
    error = outputFileProblem(target);
    if (!error.empty()) return false;
    for (int n = 1; n < 1000; ++n) {
        temporary_ = temporaryName(target, n);
        // Created only if no file of that name exists: a name in use is never overwritten.
        const int fd = _open(temporary_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                             _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            error = "cannot create " + temporary_ + ": " + std::strerror(errno);
            return false;
        }
        FILE* file = _fdopen(fd, "wb");
        if (!file) {
            _close(fd);
            error = "cannot create " + temporary_ + ": " + std::strerror(errno);
            return false;
        }
        open_ = true;
        return writer_.create(file, temporary_, format, error);
    }
    error = "cannot create a temporary file beside " + target + ": every name is taken";
    return false;
}

bool RecordingFile::keep(std::string& error) {
    if (!setAside(error)) return false;
    if (!MoveFileExA(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot put " + temporary_ + " in the place of " + target_ + ": " + lastError();
        return false;
    }
    return true;
}

bool RecordingFile::setAside(std::string& error) {
    open_ = false;
    if (!writer_.close()) {
        error = "cannot complete " + temporary_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void RecordingFile::discard() {
    if (!open_) return;
    open_ = false;
    writer_.close();
    DeleteFileA(temporary_.c_str());
}

}  // namespace cli
