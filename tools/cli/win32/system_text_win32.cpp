#include "files/system_text.h"

#include <windows.h>

#include <cstdlib>

namespace cli {
namespace {

// The system's ANSI code page, which the manifest's UTF-8 does not change.
UINT systemCodePage() {
    char number[8] = {};
    GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, number, sizeof number);
    const UINT page = UINT(std::atoi(number));
    return page ? page : CP_ACP;
}

}  // namespace

std::string utf8FromSystem(const std::string& text) {
    const int size = int(text.size());
    if (size == 0 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0) > 0)
        return text;
    const UINT page = systemCodePage();
    const int wide = MultiByteToWideChar(page, 0, text.data(), size, nullptr, 0);
    std::wstring w(size_t(wide), L'\0');
    MultiByteToWideChar(page, 0, text.data(), size, &w[0], wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, &utf8[0], bytes, nullptr, nullptr);
    return utf8;
}

}  // namespace cli
