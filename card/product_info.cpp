// Selection of the single attached card and the texts handed out for it.
#include "card/product_info.h"

#include <cstdio>
#include <cstring>

#include "card/hub_walk.h"
#include "platform/profile.h"

#if TONEGATE_PROFILE == 64

namespace tg {
namespace {

constexpr uint32_t kSlots = 8;

bool qualifies(const CardRecord& record) {
    if (record.nameIndex >= kProductNameSlots) return false;  // unwritten or unknown
    const char* name = ProductNames[record.nameIndex];
    return std::strncmp(name, ProductNames[0], kCardTextSize - 1) == 0 ||
           std::strncmp(name, ProductNames[1], kCardTextSize - 1) == 0;
}

// Walks into the call's own slots and returns the selected record, or null.
const CardRecord* walkAndSelect(CardRecord (&records)[kSlots]) {
    clearCardSlots(records, kSlots);
    uint32_t count = 0;
    WalkUsbHubs(records, kSlots, &count);
    const int32_t slot = SelectSingleCard(records, count);
    return slot < 0 ? nullptr : &records[slot];
}

const char* textField(const CardRecord& record, CardText which) {
    switch (which) {
    case CardText::Manufacturer:
        return record.manufacturerText;
    case CardText::Product:
        return record.productText;
    case CardText::Serial:
        break;
    }
    return record.serialText;
}

}  // namespace

int32_t productCount() {
    uint32_t count = 0;
    WalkUsbHubs(nullptr, 0, &count);
    return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

int32_t SelectSingleCard(const CardRecord* records, uint32_t count) {
    int32_t selected = -1;
    uint32_t qualifying = 0;
    for (uint32_t slot = 0; slot < count && slot < kSlots; ++slot) {
        if (!qualifies(records[slot])) continue;
        ++qualifying;
        selected = static_cast<int32_t>(slot);
    }
    return qualifying == 1 ? selected : -1;
}

bool productText(CardText which, char* buffer, int32_t length) {
    CardRecord records[kSlots];
    const CardRecord* card = walkAndSelect(records);
    if (!card) return false;
    if (length <= 0) return true;
    if (!buffer) return false;
    std::snprintf(buffer, static_cast<size_t>(length), "%s", textField(*card, which));
    return true;
}

bool productVersion(char* buffer) {
    CardRecord records[kSlots];
    const CardRecord* card = walkAndSelect(records);
    if (!card || !buffer) return false;
    std::sprintf(buffer, "%x.%x", card->releaseNumber >> 8, card->releaseNumber & 0xFF);
    return true;
}

}  // namespace tg

#endif  // TONEGATE_PROFILE == 64
