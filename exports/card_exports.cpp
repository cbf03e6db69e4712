// Exports of the card presence check and (64-bit build) the product information.
#include "tonegate.h"

#include "card/card_presence.h"
#include "card/product_info.h"

extern "C" {

TonegateBool TONEGATE_CALL IsKvcardInsert(void) { return tg::isKvcardInsert() ? 1 : 0; }

#if TONEGATE_PROFILE == 64
int32_t TONEGATE_CALL GetProductNum(void) { return tg::productCount(); }
TonegateBool TONEGATE_CALL GetManufacturerName(char* buffer, int32_t length) {
    return tg::productText(tg::CardText::Manufacturer, buffer, length) ? 1 : 0;
}
TonegateBool TONEGATE_CALL GetProductName(char* buffer, int32_t length) {
    return tg::productText(tg::CardText::Product, buffer, length) ? 1 : 0;
}
TonegateBool TONEGATE_CALL GetProductSerial(char* buffer, int32_t length) {
    return tg::productText(tg::CardText::Serial, buffer, length) ? 1 : 0;
}
TonegateBool TONEGATE_CALL GetProductVersion(char* buffer) {
    return tg::productVersion(buffer) ? 1 : 0;
}
#endif

}  // extern "C"
