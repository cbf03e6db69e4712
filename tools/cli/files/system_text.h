// Text as the system hands it to the tool (file names, driver and channel names, and the lines
// that quote them) is in the process's ANSI code page; JSON carries UTF-8.
#pragma once

#include <string>

namespace cli {

// The text in UTF-8; a byte that the code page does not map becomes U+FFFD.
std::string utf8FromSystem(const std::string& text);

}  // namespace cli
