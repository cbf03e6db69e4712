// The paths of measure's reports: "{serial}" becomes the unit's name.
#pragma once

#include <string>

namespace cli {

// name (the card's serial number, or the driver's name) as one file name that stays in the
// folder the path gives: the characters that a Windows file name cannot hold, spaces and
// control characters as "_", trailing dots (which Windows drops, so that ".." would name the
// folder above) as "_", a device name (CON, NUL, COM1.txt...) with "_" after its first part,
// nothing as "_".
std::string fileNameOf(const std::string& name);

// path with every "{serial}" replaced by fileNameOf(name).
std::string reportPath(std::string path, const std::string& name);

}  // namespace cli
