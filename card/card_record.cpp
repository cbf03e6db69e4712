// Filling a CardRecord: identifiers, release number and the three descriptor texts.
#include "card/card_record.h"

#include <cstring>

#include "platform/profile.h"

#if TONEGATE_PROFILE == 64

namespace tg {

const char ProductNames[kProductNameSlots][kProductNameSize] = {"Kelvor Kvcard",
                                                                "Kelvor KV Soundcard"};

namespace {

// Lays a string descriptor's text over the field from its first byte: the low byte of each
// UTF-16LE code unit, at most one less than the field holds, no terminator added.
void overlayText(char* field, const StringNode& node) {
    const uint32_t units = node.descriptor[0] / 2u - 1u;
    for (uint32_t i = 0; i < units && i < kCardTextSize - 1; ++i)
        field[i] = static_cast<char>(node.descriptor[2 + 2 * i]);
}

void fillText(char* field, uint8_t index, const StringNode* strings) {
    std::memset(field, 0, kCardTextSize);
    if (index == 0) return;
    for (const StringNode* node = strings; node; node = node->next)
        if (node->descriptorIndex == index) overlayText(field, *node);
}

}  // namespace

void clearCardSlots(CardRecord* records, uint32_t count) {
    std::memset(records, 0, sizeof(CardRecord) * count);
    for (uint32_t i = 0; i < count; ++i) records[i].nameIndex = kUnwrittenNameIndex;
}

void fillCardRecord(CardRecord* record, const usb::DeviceDescriptor& device, uint32_t row,
                    const StringNode* strings) {
    record->vendorId = device.idVendor;
    record->productId = device.idProduct;
    record->nameIndex = ProductTable::nameIndexes[row];
    record->releaseNumber = device.bcdDevice;
    fillText(record->productText, device.iProduct, strings);
    fillText(record->serialText, device.iSerialNumber, strings);
    fillText(record->manufacturerText, device.iManufacturer, strings);
}

}  // namespace tg

#endif  // TONEGATE_PROFILE == 64
