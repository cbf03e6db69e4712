// The product information of the one attached card: each call walks the hubs afresh.
#pragma once

#include <cstdint>

#include "card/card_record.h"

namespace tg {

enum class CardText { Manufacturer, Product, Serial };

int32_t productCount();
// The slot of the one qualifying record among the walk's slots, or -1 when none or several.
int32_t SelectSingleCard(const CardRecord* records, uint32_t count);
bool productText(CardText which, char* buffer, int32_t length);
bool productVersion(char* buffer);

}  // namespace tg
