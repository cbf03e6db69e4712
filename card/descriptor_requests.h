// Descriptor requests through a hub: a device's configuration descriptor set and its string
// descriptors, read with IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION on the hub's handle.
// Every block comes from TrackedAlloc and is released by the caller with TrackedFree.
#pragma once

#include <cstdint>

#include "card/usb_abi.h"
#include "platform/os.h"

namespace tg {

// One string descriptor as the device returned it, in a singly linked list.
struct StringNode {
    StringNode* next;
    uint8_t descriptorIndex;
    uint16_t languageId;
    uint8_t descriptor[];  // bLength bytes: length, type 3, UTF-16LE code units
};

constexpr int32_t kEFail = static_cast<int32_t>(0x80004005);  // E_FAIL

// The request followed by the complete configuration descriptor set, or null.
usb::DescriptorRequest* RequestConfigDescriptor(os::Handle hub, uint32_t port, uint8_t index);
inline const usb::ConfigurationDescriptor* configurationSet(const usb::DescriptorRequest* block) {
    return reinterpret_cast<const usb::ConfigurationDescriptor*>(block + 1);
}

StringNode* RequestStringDescriptor(os::Handle hub, uint32_t port, uint8_t index,
                                    uint16_t languageId);

// 1 when the device descriptor or the configuration set names a string index, else 0.
int HasStringIndexes(const usb::DeviceDescriptor* device,
                     const usb::ConfigurationDescriptor* config);

// Every string that the descriptors refer to, in every language of the device: the list
// starts with the language-ID list (index 0). Null when that list cannot be read.
StringNode* CollectStringDescriptors(os::Handle hub, uint32_t port,
                                     const usb::DeviceDescriptor* device,
                                     const usb::ConfigurationDescriptor* config);

// Reads one index in every language onto the end of the list, unless it is there already.
// 0, or kEFail at the first language whose request fails.
int32_t FetchStringIndex(os::Handle hub, uint32_t port, uint8_t index, uint32_t languageCount,
                         const uint16_t* languageIds, StringNode* list);

}  // namespace tg
