// Whether one of the maker's cards is attached: a scan of the present USB device interfaces
// for a card's vendor and product identifiers at a fixed place in the device path.
#pragma once

namespace tg {

bool isKvcardInsert();

}  // namespace tg
