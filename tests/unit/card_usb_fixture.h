// Building blocks of simulated USB machines for the card tests: descriptors, ports, hubs,
// a freshly loaded library and standard-output capture.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/machine.h"
#include "platform/sim/usb_machine.h"

namespace tg::cardtest {

using Bytes = std::vector<uint8_t>;

inline constexpr uint16_t kEnglish = 0x0409;
inline constexpr uint16_t kGerman = 0x0407;

inline Bytes deviceDescriptor(uint16_t vendor, uint16_t product, uint16_t release = 0x0100,
                              uint8_t iManufacturer = 1, uint8_t iProduct = 2,
                              uint8_t iSerial = 3) {
    return {18,
            1,
            0x00,
            0x02,
            0,
            0,
            0,
            64,
            static_cast<uint8_t>(vendor),
            static_cast<uint8_t>(vendor >> 8),
            static_cast<uint8_t>(product),
            static_cast<uint8_t>(product >> 8),
            static_cast<uint8_t>(release),
            static_cast<uint8_t>(release >> 8),
            iManufacturer,
            iProduct,
            iSerial,
            1};
}

inline Bytes stringDescriptor(const std::u16string& text) {
    Bytes d = {static_cast<uint8_t>(2 + 2 * text.size()), 3};
    for (char16_t c : text) {
        d.push_back(static_cast<uint8_t>(c));
        d.push_back(static_cast<uint8_t>(c >> 8));
    }
    return d;
}

inline Bytes languageList(std::initializer_list<uint16_t> languages) {
    std::u16string units;
    for (uint16_t l : languages) units.push_back(static_cast<char16_t>(l));
    return stringDescriptor(units);
}

// A configuration descriptor header for a set of `total` bytes.
inline Bytes configHeader(uint16_t total, uint8_t iConfiguration = 0) {
    return {9, 2, static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8), 1, 1,
            iConfiguration, 0x80, 50};
}

inline Bytes interfaceDescriptor(uint8_t cls, uint8_t iInterface = 0, uint8_t alternate = 0) {
    return {9, 4, 0, alternate, 1, cls, 0, 0, iInterface};
}

inline Bytes endpointDescriptor(uint8_t address) { return {7, 5, address, 2, 0x00, 0x02, 0}; }

// A configuration set of the given descriptors, its wTotalLength matching their sum.
inline Bytes configSet(std::initializer_list<Bytes> descriptors, uint8_t iConfiguration = 0) {
    size_t total = 9;
    for (const auto& d : descriptors) total += d.size();
    Bytes set = configHeader(static_cast<uint16_t>(total), iConfiguration);
    for (const auto& d : descriptors) set.insert(set.end(), d.begin(), d.end());
    return set;
}

inline Bytes audioConfig() { return configSet({interfaceDescriptor(1), endpointDescriptor(0x81)}); }

// A connected card at `port`: English strings manufacturer (1), product (2), serial (3).
inline sim::UsbPort cardPort(uint32_t port, uint16_t vendor = 0x7312, uint16_t product = 0x0041,
                             const std::u16string& productText = u"Kvcard",
                             const std::u16string& serial = u"SN0001",
                             const std::u16string& manufacturer = u"Kelvor") {
    sim::UsbPort p;
    p.port = port;
    p.device = deviceDescriptor(vendor, product);
    p.config = audioConfig();
    p.strings = {{0, 0, languageList({kEnglish})},
                 {1, kEnglish, stringDescriptor(manufacturer)},
                 {2, kEnglish, stringDescriptor(productText)},
                 {3, kEnglish, stringDescriptor(serial)}};
    return p;
}

inline std::string hubPath(int n) {
    return "\\\\?\\usb#root_hub30#4&1c2d3e&0&" + std::to_string(n) +
           "#{f18a0e88-c30c-11d0-8815-00a0c906bed8}";
}

inline sim::UsbHub hub(int n, uint8_t portCount, std::vector<sim::UsbPort> ports) {
    sim::UsbHub h;
    h.path = hubPath(n);
    h.portCount = portCount;
    h.ports = std::move(ports);
    return h;
}

inline void setHubs(std::vector<sim::UsbHub> hubs) {
    sim::UsbMachine m;
    m.hubs = std::move(hubs);
    sim::setUsbMachine(std::move(m));
}

// The native library as a client loads it, with its state from scratch. Its driver list lives
// until the process ends by design, so what the library keeps is not reported as a leak.
class FreshLibrary {
#ifdef __SANITIZE_ADDRESS__
    __lsan::ScopedDisabler keptForTheProcess_;
#endif
    void* handle_;

public:
    FreshLibrary() : handle_(dlopen(TG_NATIVE_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
    ~FreshLibrary() {
        if (handle_) dlclose(handle_);
    }
    FreshLibrary(const FreshLibrary&) = delete;
    FreshLibrary& operator=(const FreshLibrary&) = delete;
    bool loaded() const { return handle_ != nullptr; }
    template <class F>
    F fn(const char* name) const {
        return reinterpret_cast<F>(dlsym(handle_, name));
    }
};

// Runs f and returns what it printed on standard output.
template <class F>
std::string capturedStdout(F f) {
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

}  // namespace tg::cardtest
