// The USB hub walk: every hub interface, every port, and for each of the maker's cards found
// connected there, its record read through descriptor requests.
#pragma once

#include <cstdint>

#include "card/card_record.h"

namespace tg {

// Sets *count to the number of connected cards on all hubs; records (may be null) receive the
// cards found first, in the slots below capacity.
void WalkUsbHubs(CardRecord* records, uint32_t capacity, uint32_t* count);

// Walks the ports of one hub, adding to *count.
void WalkHubPorts(const char* hubPath, CardRecord* records, uint32_t capacity, uint32_t* count);

}  // namespace tg
