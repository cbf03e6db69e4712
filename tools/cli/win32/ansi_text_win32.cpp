#include "files/ansi_text.h"

#include <windows.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

namespace cli {

std::string utf8FromAnsi(const std::string& text) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text;
    const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::vector<wchar_t> wide(size_t(std::max(units, 1)));
    MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(), units);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(std::max(bytes, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

Report utf8Report(const Report& report) {
    if (report.is_string()) return utf8FromAnsi(report.get<std::string>());
    if (report.is_array()) {
        Report out = Report::array();
        for (const Report& item : report) out.push_back(utf8Report(item));
        return out;
    }
    if (report.is_object()) {
        Report out = Report::object();
        for (auto it = report.begin(); it != report.end(); ++it) out[utf8FromAnsi(it.key())] = utf8Report(*it);
        return out;
    }
    return report;
}

}  // namespace cli
