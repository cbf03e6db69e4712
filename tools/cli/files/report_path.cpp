#include "files/report_path.h"

#include <algorithm>
#include <cctype>

namespace cli {
namespace {

// CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any case and with any extension.
bool deviceName(const std::string& name) {
    std::string base = name.substr(0, name.find('.'));
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

}  // namespace

std::string fileNameOf(const std::string& name) {
    std::string safe = name.empty() ? "_" : name;
    for (char& c : safe)
        if (std::string("\\/:*?\"<>| ").find(c) != std::string::npos || static_cast<unsigned char>(c) < 32) c = '_';
    for (size_t i = safe.size(); i > 0 && safe[i - 1] == '.'; --i) safe[i - 1] = '_';
    if (deviceName(safe)) safe.insert(std::min(safe.find('.'), safe.size()), "_");
    return safe;
}

std::string reportPath(std::string path, const std::string& name) {
    const std::string safe = fileNameOf(name);
    for (size_t at = path.find("{serial}"); at != std::string::npos; at = path.find("{serial}", at + safe.size()))
        path.replace(at, 8, safe);
    return path;
}

}  // namespace cli
