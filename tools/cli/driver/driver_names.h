// Finding a driver in the library's list by what a user typed: its listed name (exactly, or
// without regard to case), its full name when that is longer than the listed form, or its
// index as `list` shows it; and the closest listed name when nothing matches.
#pragma once

#include <string>
#include <vector>

namespace cli {

// The 32-byte name form that the library shows and matches: names of 32 bytes or more become
// their first 28 bytes and "...".
std::string nameForm(const std::string& name);

struct DriverMatch {
    int index = -1;          // into the list; -1 when nothing matches
    std::string suggestion;  // without a match: the closest listed name, if one is close
};

DriverMatch matchDriver(const std::string& requested, const std::vector<std::string>& names);

}  // namespace cli
