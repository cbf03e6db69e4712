// The simulated SetupAPI and USB hubs: what the device-interface classes report, the hubs with
// their ports and attached devices, and faults. A machine is set directly or loaded from a
// machine file (JSON); every hub request is logged so tests can assert what was sent.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tg::sim {

enum class ConfigFault { None, Refuse, Short, TotalLengthChanges };
enum class StringFault { Refuse, OddLength, WrongType, LengthMismatch };

struct UsbString {
    uint8_t index = 0;
    uint16_t lang = 0;
    std::vector<uint8_t> descriptor;  // returned as is, cut to the request's wLength
};

struct UsbStringFault {
    uint8_t index = 0;
    uint16_t lang = 0;
    StringFault how = StringFault::Refuse;
};

struct UsbPort {
    uint32_t port = 1;
    uint32_t status = 1;  // connection status, 1 = connected
    uint8_t speed = 2;
    bool isHub = false;
    uint16_t address = 1;
    std::vector<uint8_t> device;  // 18-byte device descriptor
    std::vector<uint8_t> config;  // configuration descriptor set of index 0; empty: refused
    std::vector<UsbString> strings;
    // Faults. Short and TotalLengthChanges spoil the answer to the full configuration read
    // that follows a successful probe.
    bool failConnectionEx = false;
    bool failConnection = false;
    ConfigFault configFault = ConfigFault::None;
    std::vector<UsbStringFault> stringFaults;
};

struct UsbHub {
    std::string path;
    uint32_t openError = 0;      // CreateFileA fails with this code
    uint32_t nodeInfoError = 0;  // IOCTL_USB_GET_NODE_INFORMATION fails with this code
    uint8_t portCount = 0;
    std::vector<UsbPort> ports;  // ports not listed are not connected
};

struct UsbMachine {
    std::vector<std::string> deviceInterfaces;  // present USB device interface paths
    int detailFaultAt = -1;                     // reading this interface's detail fails
    std::vector<UsbHub> hubs;
};

void setUsbMachine(UsbMachine machine);
// Machine files; a port's "deviceFile" is read relative to baseDir.
bool loadUsbMachine(const std::string& path, std::string* error);
bool loadUsbMachineText(const std::string& json, const std::string& baseDir, std::string* error);
bool parseUsbMachine(const std::string& json, const std::string& baseDir, UsbMachine* machine,
                     std::string* error);

// One DeviceIoControl on a hub handle, as sent.
struct HubRequest {
    size_t hub = 0;  // index in UsbMachine::hubs
    uint32_t code = 0;
    uint32_t inSize = 0;
    uint32_t outSize = 0;
    uint32_t port = 0;  // ConnectionIndex
    // The setup packet of a descriptor request.
    uint8_t bmRequest = 0;
    uint8_t bRequest = 0;
    uint16_t wValue = 0;
    uint16_t wIndex = 0;
    uint16_t wLength = 0;
};
std::vector<HubRequest> hubRequests();
void clearHubRequests();
// Configuration reads begun (probe requests) and string requests as [index, lang], in order.
int configReads();
std::vector<std::pair<int, int>> stringRequests();

// The arguments of the last CreateFileA on a hub path.
struct HubOpen {
    uint32_t access = 0;
    uint32_t shareMode = 0;
    uint32_t disposition = 0;
    uint32_t flagsAndAttributes = 0;
};
HubOpen lastHubOpen();

int openUsbHandles();           // hub handles and device-information sets still open
uint32_t lastDetailCbSize();    // cbSize of the last detail block handed in
uint32_t lastClassDevsFlags();  // flags of the last SetupDiGetClassDevsA

}  // namespace tg::sim
