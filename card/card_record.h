// The maker's cards as the hub walk finds them: the built-in product table and names, and
// the record of one found card.
#pragma once

#include <cstdint>

#include "card/descriptor_requests.h"
#include "card/usb_abi.h"

namespace tg {

// Three rows, visited in order; each array carries a fourth, all-zero entry that the walk
// never reaches.
struct ProductTable {
    static constexpr uint32_t kRows = 3;
    static constexpr uint16_t vendorIds[kRows + 1] = {0x2C7E, 0x7312, 0x7312, 0};
    static constexpr uint16_t productIds[kRows + 1] = {0x5A1D, 0x0042, 0x0041, 0};
    static constexpr uint16_t nameIndexes[kRows + 1] = {1, 0, 0, 0};
};

constexpr uint32_t kProductNameSlots = 2;
constexpr uint32_t kProductNameSize = 20;
extern const char ProductNames[kProductNameSlots][kProductNameSize];

constexpr uint32_t kCardTextSize = 32;

struct CardRecord {
    uint16_t vendorId;
    uint16_t productId;
    uint16_t nameIndex;
    uint16_t releaseNumber;  // bcdDevice
    char productText[kCardTextSize];
    char serialText[kCardTextSize];
    char manufacturerText[kCardTextSize];
};
static_assert(sizeof(CardRecord) == 104);

// A slot that no walk has written: zeroed, with a name index that selects no product name.
constexpr uint16_t kUnwrittenNameIndex = 0xFFFF;
void clearCardSlots(CardRecord* records, uint32_t count);
inline bool slotWritten(const CardRecord& record) {
    return record.nameIndex != kUnwrittenNameIndex;
}

// Fills a record from the device descriptor, the table row and the device's string list
// (null when it has none).
void fillCardRecord(CardRecord* record, const usb::DeviceDescriptor& device, uint32_t row,
                    const StringNode* strings);

}  // namespace tg
