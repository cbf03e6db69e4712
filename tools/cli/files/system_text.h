// Text as the system hands it to the tool (file names, driver and channel names, and the lines
// that quote them) is in a code page; JSON carries UTF-8.
#pragma once

#include <string>

namespace cli {

// The text in UTF-8. The tool runs in UTF-8 (its manifest), but a driver writes its channel
// names in the system's ANSI code page: text that is not UTF-8 is taken in that code page (a
// byte that it does not map becomes U+FFFD).
std::string utf8FromSystem(const std::string& text);

}  // namespace cli
