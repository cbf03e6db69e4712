// Hub enumeration through SetupAPI and the per-port connection queries of each hub.
#include "card/hub_walk.h"

#include <cstdio>
#include <cstring>

#include "card/tracked_alloc.h"
#include "platform/os.h"
#include "platform/profile.h"

#if TONEGATE_PROFILE == 64

namespace tg {
namespace {

using usb::NodeConnectionInformation;
constexpr uint32_t kConnectionBufferSize = sizeof(NodeConnectionInformation);

// The EX query into `ex`, or the older query into `plain` carried over into `ex`.
bool queryConnection(os::Handle hub, uint32_t port, NodeConnectionInformation* ex,
                     NodeConnectionInformation* plain) {
    uint32_t returned = 0;
    std::memset(ex, 0, kConnectionBufferSize);
    ex->ConnectionIndex = port;
    if (os::deviceIoControl(hub, usb::IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, ex,
                            kConnectionBufferSize, ex, kConnectionBufferSize, &returned))
        return true;

    std::memset(plain, 0, kConnectionBufferSize);
    plain->ConnectionIndex = port;
    if (!os::deviceIoControl(hub, usb::IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, plain,
                             kConnectionBufferSize, plain, kConnectionBufferSize, &returned))
        return false;
    ex->ConnectionIndex = plain->ConnectionIndex;
    ex->deviceDescriptor = plain->deviceDescriptor;
    ex->CurrentConfigurationValue = plain->CurrentConfigurationValue;
    ex->SpeedOrLowSpeed = plain->SpeedOrLowSpeed ? 0 : 1;  // low speed, else full speed
    ex->DeviceIsHub = plain->DeviceIsHub;
    ex->DeviceAddress = plain->DeviceAddress;
    ex->NumberOfOpenPipes = plain->NumberOfOpenPipes;
    ex->ConnectionStatus = plain->ConnectionStatus;
    std::memcpy(ex->PipeList, plain->PipeList, sizeof ex->PipeList);
    return true;
}

// Reads one card's descriptors and, when a slot is free, its record.
void readCard(os::Handle hub, uint32_t port, const usb::DeviceDescriptor& device, uint32_t row,
              CardRecord* records, uint32_t capacity, uint32_t* count) {
    usb::DescriptorRequest* configBlock = RequestConfigDescriptor(hub, port, 0);
    if (!configBlock) {
        ++*count;
        return;
    }
    const usb::ConfigurationDescriptor* config = configurationSet(configBlock);
    StringNode* strings = HasStringIndexes(&device, config)
                              ? CollectStringDescriptors(hub, port, &device, config)
                              : nullptr;
    if (records && *count < capacity) fillCardRecord(&records[*count], device, row, strings);
    while (strings) {
        StringNode* next = strings->next;
        TrackedFree(strings);
        strings = next;
    }
    TrackedFree(configBlock);
    ++*count;
}

}  // namespace

void WalkHubPorts(const char* hubPath, CardRecord* records, uint32_t capacity, uint32_t* count) {
    os::Handle hub = os::createFile(hubPath, os::GENERIC_WRITE, os::FILE_SHARE_WRITE,
                                    os::OPEN_EXISTING, os::FILE_ATTRIBUTE_NORMAL);
    if (hub == os::invalidHandle()) {
        std::printf("Error CreateFile : 0x%x.\n", os::getLastError());
        return;
    }
    usb::NodeInformation node = {};
    uint32_t returned = 0;
    if (!os::deviceIoControl(hub, usb::IOCTL_USB_GET_NODE_INFORMATION, &node, sizeof node, &node,
                             sizeof node, &returned)) {
        std::printf("Error IOCTL_USB_GET_NODE_INFORMATION: 0x%x.\n", os::getLastError());
        os::closeHandle(hub);
        return;
    }
    auto* ex = static_cast<NodeConnectionInformation*>(TG_TRACKED_ALLOC(kConnectionBufferSize));
    auto* plain = static_cast<NodeConnectionInformation*>(TG_TRACKED_ALLOC(kConnectionBufferSize));
    if (ex && plain) {
        for (uint32_t port = 1; port <= node.bNumberOfPorts; ++port) {
            if (!queryConnection(hub, port, ex, plain)) continue;
            if (ex->ConnectionStatus != usb::kDeviceConnected) continue;
            const usb::DeviceDescriptor device = ex->deviceDescriptor;
            for (uint32_t row = 0; row < ProductTable::kRows; ++row)
                if (ProductTable::vendorIds[row] == device.idVendor &&
                    ProductTable::productIds[row] == device.idProduct)
                    readCard(hub, port, device, row, records, capacity, count);
        }
    }
    TrackedFree(plain);
    TrackedFree(ex);
    os::closeHandle(hub);
}

void WalkUsbHubs(CardRecord* records, uint32_t capacity, uint32_t* count) {
    os::Handle set = os::setupDiGetClassDevs(&usb::kHubInterfaceClass, nullptr, nullptr,
                                             os::DIGCF_PRESENT | os::DIGCF_DEVICEINTERFACE);
    *count = 0;
    if (set == os::invalidHandle()) return;
    for (uint32_t index = 0;; ++index) {
        os::SpDeviceInterfaceData data = {};
        data.cbSize = sizeof data;
        if (!os::setupDiEnumDeviceInterfaces(set, nullptr, &usb::kHubInterfaceClass, index, &data))
            break;
        uint32_t required = 0;
        os::setupDiGetDeviceInterfaceDetail(set, &data, nullptr, 0, &required, nullptr);
        // The block must at least hold the size field and a terminating zero.
        if (required <= usb::kDevicePathOffset) break;
        auto* detail = static_cast<char*>(TG_TRACKED_ALLOC(required));
        if (!detail) break;
        const uint32_t cbSize = usb::kDetailCbSize;
        std::memcpy(detail, &cbSize, sizeof cbSize);
        if (!os::setupDiGetDeviceInterfaceDetail(set, &data, detail, required, &required,
                                                 nullptr)) {
            TrackedFree(detail);
            break;
        }
        WalkHubPorts(detail + usb::kDevicePathOffset, records, capacity, count);
        TrackedFree(detail);
    }
    os::setupDiDestroyDeviceInfoList(set);
}

}  // namespace tg

#endif  // TONEGATE_PROFILE == 64
