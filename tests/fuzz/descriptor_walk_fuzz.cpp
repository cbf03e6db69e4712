// libFuzzer target: a card whose configuration set and string answers are arbitrary bytes,
// walked as the product exports walk it. Every block and handle must be given back and every
// text field must stay terminated, whatever the device answers.
//
// Input: flags (1 byte: bits 0-1 a configuration fault, bit 2 sets wTotalLength to the
// length of the set), the 18-byte device descriptor, the set's length (2 bytes) and bytes,
// then string answers, each: index (1), language ID (2), length (1), bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "card/hub_walk.h"
#include "card/tracked_alloc.h"
#include "platform/sim/machine.h"
#include "platform/sim/usb_machine.h"

namespace {

class Input {
    const uint8_t* data_;
    size_t size_;

public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t left() const { return size_; }
    std::vector<uint8_t> take(size_t n) {
        n = n < size_ ? n : size_;
        std::vector<uint8_t> out(data_, data_ + n);
        data_ += n;
        size_ -= n;
        return out;
    }
    uint32_t number(size_t bytes) {
        uint32_t v = 0;
        const auto b = take(bytes);
        for (size_t i = 0; i < b.size(); ++i) v |= static_cast<uint32_t>(b[i]) << (8 * i);
        return v;
    }
};

tg::sim::UsbPort fuzzedCard(Input& in) {
    tg::sim::UsbPort port;
    port.port = 1;
    const uint32_t flags = in.number(1);
    port.configFault = static_cast<tg::sim::ConfigFault>(flags & 3);
    port.device = in.take(18);
    port.device.resize(18, 0);
    port.device[8] = 0x12;  // model A: 0x7312 / 0x0041
    port.device[9] = 0x73;
    port.device[10] = 0x41;
    port.device[11] = 0x00;
    port.config = in.take(in.number(2));
    if ((flags & 4) && port.config.size() >= 4) {
        port.config[2] = static_cast<uint8_t>(port.config.size());
        port.config[3] = static_cast<uint8_t>(port.config.size() >> 8);
    }
    while (in.left() >= 4) {
        tg::sim::UsbString s;
        s.index = static_cast<uint8_t>(in.number(1));
        s.lang = static_cast<uint16_t>(in.number(2));
        s.descriptor = in.take(in.number(1));
        port.strings.push_back(std::move(s));
    }
    return port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tg::sim::reset();
    Input in(data, size);
    tg::sim::UsbMachine machine;
    tg::sim::UsbHub hub;
    hub.path = "\\\\?\\usb#root_hub30#4&1c2d3e&0&0#{f18a0e88-c30c-11d0-8815-00a0c906bed8}";
    hub.portCount = 1;
    hub.ports.push_back(fuzzedCard(in));
    machine.hubs.push_back(std::move(hub));
    tg::sim::setUsbMachine(std::move(machine));

    tg::CardRecord records[8];
    tg::clearCardSlots(records, 8);
    uint32_t count = 0;
    tg::WalkUsbHubs(records, 8, &count);
    if (count != 1) std::abort();
    for (const char* text : {records[0].productText, records[0].serialText,
                             records[0].manufacturerText})
        if (tg::slotWritten(records[0]) && text[sizeof records[0].productText - 1] != 0)
            std::abort();
    if (tg::liveTrackedBlocks() != 0 || tg::sim::openUsbHandles() != 0) std::abort();
    return 0;
}
