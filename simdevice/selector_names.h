// The names by which the device's settings and logs write asioMessage selectors: the selector's
// constant without its "kAsio" prefix, first letter lower case ("resetRequest",
// "latenciesChanged", "overload", "mmcCommand"...).
#pragma once

#include <cstdint>
#include <string>

namespace tg::simdevice {

// A selector by name, or by its decimal number for selectors without a name; false otherwise.
bool selectorByName(const std::string& name, int32_t* selector);
// The name of a selector, or its decimal number.
std::string selectorName(int32_t selector);

}  // namespace tg::simdevice
