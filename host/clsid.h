// Class identifiers in registry text form: "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
#pragma once

#include "host/asio_abi.h"

namespace tg {
// Parses the braced form, hex digits of either case; false for anything else.
bool parseClsid(const char* text, Guid* clsid);
}
