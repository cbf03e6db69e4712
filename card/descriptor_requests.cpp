// The configuration and string descriptor requests, and the walks over a configuration set
// that find the string indexes it refers to.
#include "card/descriptor_requests.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "card/tracked_alloc.h"
#include "platform/profile.h"

#if TONEGATE_PROFILE == 64

namespace tg {
namespace {

constexpr uint8_t kConfigurationType = 2;
constexpr uint8_t kInterfaceType = 4;
constexpr uint8_t kOtherSpeedConfigurationType = 7;
constexpr uint8_t kInterfaceAssociationType = 11;
constexpr uint8_t kVideoClass = 14;
constexpr uint32_t kRequestSize = sizeof(usb::DescriptorRequest);
constexpr uint32_t kLargestString = 255;
constexpr uint8_t kLastSweptIndex = 31;

void fillRequest(usb::DescriptorRequest* request, uint32_t port, uint8_t type, uint8_t index,
                 uint16_t wIndex, uint16_t wLength) {
    request->ConnectionIndex = port;
    request->bmRequest = 0;
    request->bRequest = 0;
    request->wValue = static_cast<uint16_t>(type << 8 | index);
    request->wIndex = wIndex;
    request->wLength = wLength;
}

uint16_t totalLength(const uint8_t* config) { return static_cast<uint16_t>(config[2] | config[3] << 8); }

// Calls visit(descriptor) for each descriptor of the set while at least three bytes remain,
// as long as visit returns true. A descriptor of length 0 or one running past the end stops
// the walk.
template <typename Visit>
void forEachDescriptor(const usb::ConfigurationDescriptor* config, Visit visit) {
    const auto* set = reinterpret_cast<const uint8_t*>(config);
    const size_t end = totalLength(set);
    for (size_t pos = 0; pos + 2 < end;) {
        const uint8_t length = set[pos];
        if (length == 0 || pos + length > end) return;
        if (!visit(set + pos)) return;
        pos += length;
    }
}

StringNode* lastNode(StringNode* list) {
    while (list->next) list = list->next;
    return list;
}

}  // namespace

usb::DescriptorRequest* RequestConfigDescriptor(os::Handle hub, uint32_t port, uint8_t index) {
    constexpr uint32_t kProbeSize = kRequestSize + sizeof(usb::ConfigurationDescriptor);
    uint8_t probe[kProbeSize] = {};
    auto* probeRequest = reinterpret_cast<usb::DescriptorRequest*>(probe);
    fillRequest(probeRequest, port, kConfigurationType, index, 0, sizeof(usb::ConfigurationDescriptor));
    uint32_t returned = 0;
    if (!os::deviceIoControl(hub, usb::IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, probe,
                             kProbeSize, probe, kProbeSize, &returned) ||
        returned != kProbeSize)
        return nullptr;
    const uint16_t total = totalLength(probe + kRequestSize);
    if (total < sizeof(usb::ConfigurationDescriptor)) return nullptr;

    const uint32_t blockSize = total + kRequestSize;
    auto* block = static_cast<usb::DescriptorRequest*>(TG_TRACKED_ALLOC(blockSize));
    if (!block) return nullptr;
    fillRequest(block, port, kConfigurationType, index, 0, total);
    if (!os::deviceIoControl(hub, usb::IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, block,
                             blockSize, block, blockSize, &returned) ||
        returned != blockSize ||
        totalLength(reinterpret_cast<const uint8_t*>(block + 1)) != total) {
        TrackedFree(block);
        return nullptr;
    }
    return block;
}

StringNode* RequestStringDescriptor(os::Handle hub, uint32_t port, uint8_t index,
                                    uint16_t languageId) {
    constexpr uint32_t kBufferSize = kRequestSize + kLargestString;
    uint8_t buffer[kBufferSize] = {};
    fillRequest(reinterpret_cast<usb::DescriptorRequest*>(buffer), port, usb::kStringDescriptorType,
                index, languageId, kLargestString);
    uint32_t returned = 0;
    if (!os::deviceIoControl(hub, usb::IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, buffer,
                             kBufferSize, buffer, kBufferSize, &returned))
        return nullptr;
    // At least the two header bytes of a descriptor must have come back; a bare request
    // would otherwise pass as a descriptor of length 0.
    if (returned < kRequestSize + 2) return nullptr;
    const uint8_t* descriptor = buffer + kRequestSize;
    const uint8_t length = descriptor[0];
    if (descriptor[1] != usb::kStringDescriptorType || length != returned - kRequestSize ||
        length % 2 != 0)
        return nullptr;

    auto* node = static_cast<StringNode*>(TG_TRACKED_ALLOC(offsetof(StringNode, descriptor) + length));
    if (!node) return nullptr;
    node->next = nullptr;
    node->descriptorIndex = index;
    node->languageId = languageId;
    std::memcpy(node->descriptor, descriptor, length);
    return node;
}

int HasStringIndexes(const usb::DeviceDescriptor* device,
                     const usb::ConfigurationDescriptor* config) {
    if (device->iManufacturer || device->iProduct || device->iSerialNumber) return 1;
    int result = 0;
    forEachDescriptor(config, [&](const uint8_t* d) {
        switch (d[1]) {
        case kConfigurationType:
        case kOtherSpeedConfigurationType:
            if (d[0] != 9) return false;
            if (d[6]) result = 1;
            break;
        case kInterfaceType:
            if (d[0] != 9 && d[0] != 11) return false;
            if (d[8]) result = 1;
            break;
        default:
            break;
        }
        return result == 0;
    });
    return result;
}

StringNode* CollectStringDescriptors(os::Handle hub, uint32_t port,
                                     const usb::DeviceDescriptor* device,
                                     const usb::ConfigurationDescriptor* config) {
    StringNode* head = RequestStringDescriptor(hub, port, 0, 0);
    if (!head) return nullptr;
    const uint32_t languageCount = (head->descriptor[0] - 2u) / 2u;
    uint16_t languages[kLargestString / 2];
    for (uint32_t i = 0; i < languageCount; ++i)
        languages[i] = static_cast<uint16_t>(head->descriptor[2 + 2 * i] |
                                             head->descriptor[3 + 2 * i] << 8);
    auto fetch = [&](uint8_t index) {
        return FetchStringIndex(hub, port, index, languageCount, languages, head);
    };

    for (uint8_t index : {device->iManufacturer, device->iProduct, device->iSerialNumber})
        if (index) fetch(index);

    bool video = false;
    forEachDescriptor(config, [&](const uint8_t* d) {
        switch (d[1]) {
        case kConfigurationType:
            if (d[0] != 9) return false;
            if (d[6]) fetch(d[6]);
            break;
        case kInterfaceType:
            if (d[0] != 9 && d[0] != 11) return false;
            if (d[8]) fetch(d[8]);
            if (d[5] == kVideoClass) video = true;
            break;
        case kInterfaceAssociationType:
            if (d[0] < 8) return false;
            if (d[7]) fetch(d[7]);
            break;
        default:
            break;
        }
        return true;
    });

    if (video)
        for (uint8_t index = 1; index <= kLastSweptIndex; ++index)
            if (fetch(index) == kEFail) break;
    return head;
}

int32_t FetchStringIndex(os::Handle hub, uint32_t port, uint8_t index, uint32_t languageCount,
                         const uint16_t* languageIds, StringNode* list) {
    for (const StringNode* node = list; node; node = node->next)
        if (node->descriptorIndex == index) return 0;
    for (uint32_t i = 0; i < languageCount; ++i) {
        StringNode* node = RequestStringDescriptor(hub, port, index, languageIds[i]);
        if (!node) return kEFail;
        lastNode(list)->next = node;
    }
    return 0;
}

}  // namespace tg

#endif  // TONEGATE_PROFILE == 64
