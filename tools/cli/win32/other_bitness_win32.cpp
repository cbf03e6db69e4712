#include "driver/other_bitness.h"

#include <windows.h>

#include "driver/driver_names.h"

namespace cli {

std::vector<std::string> otherBitnessDrivers() {
    std::vector<std::string> names;
    const REGSAM view = kOtherBitness == 32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
    HKEY asio;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO", 0, KEY_READ | view, &asio) != ERROR_SUCCESS)
        return names;
    char subKey[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof subKey;
        if (RegEnumKeyExA(asio, i, subKey, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        char description[256] = {};
        HKEY driver;
        if (RegOpenKeyExA(asio, subKey, 0, KEY_READ | view, &driver) == ERROR_SUCCESS) {
            DWORD size = sizeof description - 1, type = 0;
            if (RegQueryValueExA(driver, "Description", nullptr, &type,
                                 reinterpret_cast<BYTE*>(description), &size) != ERROR_SUCCESS ||
                type != REG_SZ)
                description[0] = '\0';
            RegCloseKey(driver);
        }
        names.push_back(nameForm(description[0] ? description : subKey));
    }
    RegCloseKey(asio);
    return names;
}

std::string otherBitnessTool() {
    const std::string bits = std::to_string(kOtherBitness);
    return "use the " + bits + "-bit tonegate-cli.exe (with the " + bits + "-bit tonegate.dll beside it)";
}

}  // namespace cli
