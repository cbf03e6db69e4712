// The simulated USB hubs: CreateFileA on a hub path, the hub I/O controls answered byte for
// byte from the machine's ports, and CloseHandle.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/os.h"
#include "platform/sim/machine.h"
#include "platform/sim/usb_machine_state.h"

namespace tg::os {
namespace {

using namespace sim::usbstate;
using sim::UsbHub;
using sim::UsbPort;

constexpr uint32_t kNodeInformation = 0x220408;
constexpr uint32_t kConnectionInformation = 0x22040C;
constexpr uint32_t kDescriptorFromConnection = 0x220410;
constexpr uint32_t kConnectionInformationEx = 0x220448;

constexpr uint32_t kNodeInformationSize = 76;
constexpr uint32_t kConnectionFixedSize = 35;
constexpr uint32_t kPipeInfoSize = 11;
constexpr uint32_t kRequestSize = 12;
constexpr uint8_t kConfigurationType = 2;
constexpr uint8_t kStringType = 3;
constexpr uint8_t kInterfaceType = 4;
constexpr uint8_t kEndpointType = 5;
constexpr size_t kMaxPipes = 30;

HubHandle* findHub(State& s, Handle handle) {
    auto* hub = static_cast<HubHandle*>(handle);
    return s.hubHandles.count(hub) ? hub : nullptr;
}

bool fail(uint32_t code) {
    setLastError(code);
    return false;
}

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

const UsbPort* findPort(const UsbHub& hub, uint32_t port) {
    for (const auto& p : hub.ports)
        if (p.port == port) return &p;
    return nullptr;
}

// The endpoints of the alternate settings 0, as the hub lists them as open pipes.
std::vector<const uint8_t*> openPipes(const std::vector<uint8_t>& config) {
    std::vector<const uint8_t*> pipes;
    bool inDefaultSetting = false;
    for (size_t pos = 0; pos + 2 <= config.size() && config[pos] >= 2;) {
        const uint8_t* d = &config[pos];
        if (pos + d[0] > config.size()) break;
        if (d[1] == kInterfaceType && d[0] >= 4) inDefaultSetting = d[3] == 0;
        if (d[1] == kEndpointType && d[0] >= 7 && inDefaultSetting && pipes.size() < kMaxPipes)
            pipes.push_back(d);
        pos += d[0];
    }
    return pipes;
}

bool nodeInformation(const UsbHub& hub, uint8_t* out, uint32_t outSize, uint32_t* returned) {
    if (hub.nodeInfoError) return fail(hub.nodeInfoError);
    if (outSize < kNodeInformationSize) return fail(kErrorInsufficientBuffer);
    std::memset(out, 0, kNodeInformationSize);
    put32(out, 0);  // UsbHub
    out[4] = 9;     // bDescriptorLength
    out[5] = 0x29;  // hub descriptor
    out[6] = hub.portCount;
    *returned = kNodeInformationSize;
    return true;
}

bool connectionInformation(const UsbHub& hub, bool ex, const uint8_t* in, uint32_t inSize,
                           uint8_t* out, uint32_t outSize, uint32_t* returned) {
    if (inSize < kConnectionFixedSize || outSize < kConnectionFixedSize)
        return fail(kErrorInsufficientBuffer);
    const uint32_t index = get32(in);
    if (index == 0 || index > hub.portCount) return fail(kErrorInvalidParameter);
    const UsbPort* port = findPort(hub, index);
    if (port && (ex ? port->failConnectionEx : port->failConnection)) return fail(kErrorGenFailure);
    std::memset(out, 0, outSize);
    put32(out, index);
    size_t pipeCount = 0;
    if (port) {
        if (!port->device.empty())
            std::memcpy(out + 4, port->device.data(), std::min<size_t>(port->device.size(), 18));
        if (port->status == 1 && port->config.size() >= 6) out[22] = port->config[5];
        out[23] = ex ? port->speed : (port->speed == 0 ? 1 : 0);
        out[24] = port->isHub ? 1 : 0;
        put16(out + 25, port->address);
        put32(out + 31, port->status);
        if (port->status == 1) {
            const auto pipes = openPipes(port->config);
            pipeCount = std::min<size_t>(pipes.size(), (outSize - kConnectionFixedSize) / kPipeInfoSize);
            for (size_t i = 0; i < pipeCount; ++i)
                std::memcpy(out + kConnectionFixedSize + i * kPipeInfoSize, pipes[i], 7);
        }
    }
    put32(out + 27, static_cast<uint32_t>(pipeCount));
    *returned = kConnectionFixedSize + static_cast<uint32_t>(pipeCount) * kPipeInfoSize;
    return true;
}

// The answer of one string request, or false with the error set.
bool stringAnswer(const UsbPort& port, uint8_t index, uint16_t lang, std::vector<uint8_t>* data) {
    const sim::UsbString* string = nullptr;
    for (const auto& s : port.strings)
        if (s.index == index && s.lang == lang) string = &s;
    if (!string) return fail(kErrorGenFailure);
    *data = string->descriptor;
    for (const auto& f : port.stringFaults) {
        if (f.index != index || f.lang != lang) continue;
        switch (f.how) {
        case sim::StringFault::Refuse:
            return fail(kErrorGenFailure);
        case sim::StringFault::OddLength:
            if (data->size() % 2 == 0) data->pop_back();
            if (data->size() < 3) data->resize(3, 0);
            (*data)[0] = static_cast<uint8_t>(data->size());
            if (data->size() > 1) (*data)[1] = kStringType;
            break;
        case sim::StringFault::WrongType:
            if (data->size() < 2) data->resize(2, 0);
            (*data)[1] = kConfigurationType;
            break;
        case sim::StringFault::LengthMismatch:
            if (data->empty()) data->resize(2, 0);
            (*data)[0] = static_cast<uint8_t>(data->size() + 2);
            break;
        }
    }
    return true;
}

bool descriptorFromConnection(State& s, size_t hubIndex, const uint8_t* in, uint32_t inSize,
                              uint8_t* out, uint32_t outSize, uint32_t* returned) {
    const UsbHub& hub = s.machine.hubs[hubIndex];
    if (inSize < kRequestSize || outSize < kRequestSize) return fail(kErrorInvalidParameter);
    const uint32_t index = get32(in);
    if (index == 0 || index > hub.portCount) return fail(kErrorInvalidParameter);
    const uint16_t wValue = get16(in + 6);
    const uint16_t wIndex = get16(in + 8);
    const uint16_t wLength = get16(in + 10);
    const uint8_t type = static_cast<uint8_t>(wValue >> 8);
    const auto key = std::make_pair(hubIndex, index);
    const bool fullConfigRead = type == kConfigurationType && s.awaitingFullConfig.count(key);
    s.awaitingFullConfig.erase(key);
    const bool probe = type == kConfigurationType && !fullConfigRead;
    if (probe) ++s.configReads;
    if (type == kStringType) s.stringRequests.emplace_back(wValue & 0xFF, wIndex);

    const UsbPort* port = findPort(hub, index);
    if (!port || port->status != 1) return fail(kErrorGenFailure);
    std::vector<uint8_t> data;
    if (type == kConfigurationType) {
        if ((wValue & 0xFF) != 0 || port->config.empty() ||
            port->configFault == sim::ConfigFault::Refuse)
            return fail(kErrorGenFailure);
        data = port->config;
        if (fullConfigRead && port->configFault == sim::ConfigFault::Short) data.pop_back();
        if (fullConfigRead && port->configFault == sim::ConfigFault::TotalLengthChanges &&
            data.size() >= 4)
            put16(&data[2], static_cast<uint16_t>(get16(&data[2]) + 1));
    } else if (type == kStringType) {
        if (!stringAnswer(*port, static_cast<uint8_t>(wValue & 0xFF), wIndex, &data)) return false;
    } else if (type == 1) {
        data = port->device;
    } else {
        return fail(kErrorGenFailure);
    }
    const size_t room = std::min<size_t>(wLength, outSize - kRequestSize);
    const size_t length = std::min(room, data.size());
    std::memmove(out, in, kRequestSize);
    if (length) std::memcpy(out + kRequestSize, data.data(), length);
    *returned = kRequestSize + static_cast<uint32_t>(length);
    if (probe && length >= 9 && get16(out + kRequestSize + 2) >= 9) s.awaitingFullConfig.insert(key);
    return true;
}

void logRequest(State& s, size_t hub, uint32_t code, const uint8_t* in, uint32_t inSize,
                uint32_t outSize) {
    sim::HubRequest r;
    r.hub = hub;
    r.code = code;
    r.inSize = inSize;
    r.outSize = outSize;
    if (in && inSize >= 4) r.port = get32(in);
    if (in && code == kDescriptorFromConnection && inSize >= kRequestSize) {
        r.bmRequest = in[4];
        r.bRequest = in[5];
        r.wValue = get16(in + 6);
        r.wIndex = get16(in + 8);
        r.wLength = get16(in + 10);
    }
    s.requests.push_back(r);
}

}  // namespace

Handle createFile(const char* path, uint32_t access, uint32_t shareMode, uint32_t disposition,
                  uint32_t flagsAndAttributes) {
    if (sim::takeFault(sim::Call::CreateFile)) {
        setLastError(kErrorGenFailure);
        return invalidHandle();
    }
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    s.lastOpen = sim::HubOpen{access, shareMode, disposition, flagsAndAttributes};
    for (size_t i = 0; i < s.machine.hubs.size(); ++i) {
        const UsbHub& hub = s.machine.hubs[i];
        if (!path || strcasecmp(hub.path.c_str(), path) != 0) continue;
        if (hub.openError) {
            setLastError(hub.openError);
            return invalidHandle();
        }
        auto* handle = new HubHandle{i};
        s.hubHandles.insert(handle);
        return handle;
    }
    setLastError(kErrorFileNotFound);
    return invalidHandle();
}

bool deviceIoControl(Handle device, uint32_t code, void* in, uint32_t inSize, void* out,
                     uint32_t outSize, uint32_t* bytesReturned) {
    if (bytesReturned) *bytesReturned = 0;
    if (sim::takeFault(sim::Call::DeviceIoControl)) return fail(kErrorGenFailure);
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    HubHandle* hub = findHub(s, device);
    if (!hub) return fail(kErrorInvalidHandle);
    const auto* input = static_cast<const uint8_t*>(in);
    auto* output = static_cast<uint8_t*>(out);
    logRequest(s, hub->hub, code, input, in ? inSize : 0, outSize);
    if (!in) inSize = 0;
    if (!out) outSize = 0;
    uint32_t returned = 0;
    bool ok = false;
    const UsbHub& machineHub = s.machine.hubs[hub->hub];
    switch (code) {
    case kNodeInformation:
        ok = nodeInformation(machineHub, output, outSize, &returned);
        break;
    case kConnectionInformation:
    case kConnectionInformationEx:
        ok = connectionInformation(machineHub, code == kConnectionInformationEx, input, inSize,
                                   output, outSize, &returned);
        break;
    case kDescriptorFromConnection:
        ok = descriptorFromConnection(s, hub->hub, input, inSize, output, outSize, &returned);
        break;
    default:
        ok = fail(kErrorInvalidFunction);
        break;
    }
    if (ok && bytesReturned) *bytesReturned = returned;
    return ok;
}

bool closeHandle(Handle handle) {
    sim::takeFault(sim::Call::CloseHandle);
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.lock);
    HubHandle* hub = findHub(s, handle);
    if (!hub) return fail(kErrorInvalidHandle);
    s.hubHandles.erase(hub);
    delete hub;
    return true;
}

}  // namespace tg::os
