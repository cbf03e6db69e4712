// The presence check: the 17 characters that follow the first 8 of each device path,
// compared with the card ID strings.
#include "card/card_presence.h"

#include <cstdint>
#include <cstring>

#include "card/usb_abi.h"
#include "host/driver_list.h"
#include "platform/os.h"
#include "platform/profile.h"

namespace tg {
namespace {

constexpr size_t kIdLength = 17;
constexpr size_t kSkipped = 8;

constexpr const char* CardIdStrings[] = {
    "vid_7312&pid_0041",  // model A
    "vid_7312&pid_0042",  // model B
#if TONEGATE_PROFILE == 64
    "vid_2C7E&pid_5A1D",  // model C, upper-case hexadecimal digits
    "vid_2c7e&pid_5a1d",  // model C, lower-case hexadecimal digits
#endif
};

// Copies the window of the path: what follows its first 8 characters, at most 17 characters,
// never past the terminating zero nor past the end of the detail block.
void fillWindow(char (&window)[kIdLength + 1], const char* path, size_t pathRoom) {
    std::memset(window, 0, sizeof window);
    const size_t length = strnlen(path, pathRoom);
    if (length <= kSkipped) return;
    const size_t take = length - kSkipped < kIdLength ? length - kSkipped : kIdLength;
    std::memcpy(window, path + kSkipped, take);
}

bool isCardId(const char* window) {
    for (const char* id : CardIdStrings)
        if (std::strcmp(window, id) == 0) return true;
    return false;
}

// Reads the detail of one interface; false when its size, block or detail can't be had.
// A true answer leaves the block in *detail for the caller to release.
bool readDetail(os::Handle set, os::SpDeviceInterfaceData* data, char** detail,
                uint32_t* size) {
    *detail = nullptr;
    uint32_t required = 0;
    os::setupDiGetDeviceInterfaceDetail(set, data, nullptr, 0, &required, nullptr);
    // The block must at least hold the size field and a terminating zero.
    if (required <= usb::kDevicePathOffset) return false;
    *detail = static_cast<char*>(os::globalAlloc(os::GPTR, required));
    if (!*detail) return false;
    const uint32_t cbSize = usb::kDetailCbSize;
    std::memcpy(*detail, &cbSize, sizeof cbSize);
    *size = required;
    return os::setupDiGetDeviceInterfaceDetail(set, data, *detail, required, &required, nullptr);
}

}  // namespace

bool isKvcardInsert() {
    if (!getDriverList()) return false;
    os::Handle set = os::setupDiGetClassDevs(&usb::kDeviceInterfaceClass, nullptr, nullptr,
                                             os::DIGCF_PRESENT | os::DIGCF_DEVICEINTERFACE);
    if (set == os::invalidHandle()) return false;
    bool found = false;
    for (uint32_t index = 0; !found; ++index) {
        os::SpDeviceInterfaceData data = {};
        data.cbSize = sizeof data;
        if (!os::setupDiEnumDeviceInterfaces(set, nullptr, &usb::kDeviceInterfaceClass, index,
                                             &data))
            break;
        char* detail = nullptr;
        uint32_t size = 0;
        const bool read = readDetail(set, &data, &detail, &size);
        if (read) {
            char window[kIdLength + 1];
            fillWindow(window, detail + usb::kDevicePathOffset, size - usb::kDevicePathOffset);
            found = isCardId(window);
        }
        if (detail) os::globalFree(detail);
        if (!read) break;
    }
    os::setupDiDestroyDeviceInfoList(set);
    return found;
}

}  // namespace tg
