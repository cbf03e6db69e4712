// The tool's text comes from Windows' ANSI functions (its command line, driver, channel and
// card names, paths) in the system's ANSI code page; JSON and the HTML report hold UTF-8.
#pragma once

#include <string>

#include "commands/context.h"

namespace cli {

// text, read in the ANSI code page, as UTF-8 (bytes the code page leaves undefined as U+FFFD).
std::string utf8FromAnsi(const std::string& text);

// The report with every key and string in UTF-8.
Report utf8Report(const Report& report);

}  // namespace cli
