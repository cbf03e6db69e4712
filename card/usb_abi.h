// The SetupAPI and USB hub interfaces that the card code speaks: class GUIDs, I/O control
// codes and the byte layouts of the hub requests (packed to 1 byte, little-endian).
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/asio_abi.h"
#include "platform/profile.h"

namespace tg::usb {

// {A5DCBF10-6530-11D2-901F-00C04FB951ED}
constexpr Guid kDeviceInterfaceClass = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
// {F18A0E88-C30C-11D0-8815-00A0C906BED8}
constexpr Guid kHubInterfaceClass = {
    0xF18A0E88, 0xC30C, 0x11D0, {0x88, 0x15, 0x00, 0xA0, 0xC9, 0x06, 0xBE, 0xD8}};

// SP_DEVICE_INTERFACE_DETAIL_DATA_A: cbSize, then the zero-terminated DevicePath.
constexpr uint32_t kDetailCbSize = kProfile == 64 ? 8 : 5;
constexpr uint32_t kDevicePathOffset = 4;

constexpr uint32_t IOCTL_USB_GET_NODE_INFORMATION = 0x220408;
constexpr uint32_t IOCTL_USB_GET_NODE_CONNECTION_INFORMATION = 0x22040C;
constexpr uint32_t IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION = 0x220410;
constexpr uint32_t IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX = 0x220448;

constexpr uint32_t kDeviceConnected = 1;
constexpr uint8_t kStringDescriptorType = 3;

#pragma pack(push, 1)
struct DeviceDescriptor {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint16_t bcdUSB;
    uint8_t bDeviceClass;
    uint8_t bDeviceSubClass;
    uint8_t bDeviceProtocol;
    uint8_t bMaxPacketSize0;
    uint16_t idVendor;
    uint16_t idProduct;
    uint16_t bcdDevice;
    uint8_t iManufacturer;
    uint8_t iProduct;
    uint8_t iSerialNumber;
    uint8_t bNumConfigurations;
};

struct ConfigurationDescriptor {
    uint8_t bLength;
    uint8_t bDescriptorType;
    uint16_t wTotalLength;
    uint8_t bNumInterfaces;
    uint8_t bConfigurationValue;
    uint8_t iConfiguration;
    uint8_t bmAttributes;
    uint8_t MaxPower;
};

struct NodeInformation {  // USB_NODE_INFORMATION with its USB_HUB_INFORMATION
    uint32_t NodeType;
    uint8_t bDescriptorLength;
    uint8_t bDescriptorType;
    uint8_t bNumberOfPorts;
    uint16_t wHubCharacteristics;
    uint8_t bPowerOnToPowerGood;
    uint8_t bHubControlCurrent;
    uint8_t bRemoveAndPowerMask[64];
    uint8_t HubIsBusPowered;
};

struct PipeInfo {  // USB_PIPE_INFO
    uint8_t EndpointDescriptor[7];
    uint32_t ScheduleOffset;
};

constexpr size_t kPipeListEntries = 30;

// USB_NODE_CONNECTION_INFORMATION_EX; the non-EX form has LowSpeed in place of Speed.
struct NodeConnectionInformation {
    uint32_t ConnectionIndex;
    DeviceDescriptor deviceDescriptor;
    uint8_t CurrentConfigurationValue;
    uint8_t SpeedOrLowSpeed;
    uint8_t DeviceIsHub;
    uint16_t DeviceAddress;
    uint32_t NumberOfOpenPipes;
    uint32_t ConnectionStatus;
    PipeInfo PipeList[kPipeListEntries];
};

struct DescriptorRequest {  // USB_DESCRIPTOR_REQUEST
    uint32_t ConnectionIndex;
    uint8_t bmRequest;
    uint8_t bRequest;
    uint16_t wValue;
    uint16_t wIndex;
    uint16_t wLength;
};
#pragma pack(pop)

static_assert(sizeof(DeviceDescriptor) == 18);
static_assert(offsetof(DeviceDescriptor, idVendor) == 8);
static_assert(offsetof(DeviceDescriptor, bcdDevice) == 12);
static_assert(offsetof(DeviceDescriptor, iSerialNumber) == 16);
static_assert(sizeof(ConfigurationDescriptor) == 9);
static_assert(offsetof(ConfigurationDescriptor, iConfiguration) == 6);
static_assert(sizeof(NodeInformation) == 76);
static_assert(offsetof(NodeInformation, bNumberOfPorts) == 6);
static_assert(offsetof(NodeInformation, HubIsBusPowered) == 75);
static_assert(sizeof(PipeInfo) == 11);
static_assert(offsetof(NodeConnectionInformation, deviceDescriptor) == 4);
static_assert(offsetof(NodeConnectionInformation, CurrentConfigurationValue) == 22);
static_assert(offsetof(NodeConnectionInformation, SpeedOrLowSpeed) == 23);
static_assert(offsetof(NodeConnectionInformation, DeviceIsHub) == 24);
static_assert(offsetof(NodeConnectionInformation, DeviceAddress) == 25);
static_assert(offsetof(NodeConnectionInformation, NumberOfOpenPipes) == 27);
static_assert(offsetof(NodeConnectionInformation, ConnectionStatus) == 31);
static_assert(offsetof(NodeConnectionInformation, PipeList) == 35);
static_assert(sizeof(NodeConnectionInformation) == 365);
static_assert(sizeof(DescriptorRequest) == 12);
static_assert(offsetof(DescriptorRequest, wValue) == 6);
static_assert(offsetof(DescriptorRequest, wLength) == 10);

}  // namespace tg::usb
