#include "host/clsid.h"

namespace tg {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `digits` hex digits at text[pos]; false on a non-digit.
bool readHex(const char* text, int pos, int digits, uint32_t* value) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = hexDigit(text[pos + i]);
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    *value = v;
    return true;
}

}  // namespace

bool parseClsid(const char* text, Guid* clsid) {
    // {01234567-0123-0123-0123-0123456789ab}
    // 0 1        10   15   20   25          37
    if (!text) return false;
    for (int i = 0; i < 38; ++i)
        if (text[i] == 0) return false;
    if (text[38] != 0 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
        text[19] != '-' || text[24] != '-')
        return false;
    uint32_t d1, d2, d3, byte;
    if (!readHex(text, 1, 8, &d1) || !readHex(text, 10, 4, &d2) || !readHex(text, 15, 4, &d3))
        return false;
    Guid g{d1, static_cast<uint16_t>(d2), static_cast<uint16_t>(d3), {}};
    static const int bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!readHex(text, bytePos[i], 2, &byte)) return false;
        g.data4[i] = static_cast<uint8_t>(byte);
    }
    *clsid = g;
    return true;
}

}  // namespace tg
