// Loading tonegate.dll as any client does: LoadLibrary, then GetProcAddress by name. Unloading
// it again discards all of its state, so every command starts from a freshly loaded library.
#pragma once

#include <string>
#include <vector>

#include "driver/tonegate_api.h"

namespace cli {

class Library {
public:
    Library() = default;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library();

    // Loads the DLL at path; false with a message in error when it or a required export is
    // missing. The optional exports named in `without` are left unresolved.
    bool load(const std::string& path, const std::vector<std::string>& without, std::string& error);
    const TonegateApi& api() const { return api_; }

    // The loaded file: its path, the version of its version resource ("" without one) and the
    // bitness its PE header names.
    std::string path() const;
    std::string version() const;
    int bits() const;

private:
    void* module_ = nullptr;
    TonegateApi api_{};
};

// tonegate.dll in the directory of the running program.
std::string defaultLibraryPath();

// The version of this tool (the release's VERSION) and its bitness.
const char* toolVersion();
constexpr int kToolBits = int(sizeof(void*) * 8);

}  // namespace cli
