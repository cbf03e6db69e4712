// Where the loaded tonegate.dll lives and what version its resource states, for reports.
#pragma once

#include <optional>
#include <string>

namespace cli {

// The path of the module holding `address` (an export of the loaded library); "" if unknown.
std::string modulePath(const void* address);

// The file version of its version resource ("1.4.0.0"); none when it has none.
std::optional<std::string> fileVersion(const std::string& path);

}  // namespace cli
