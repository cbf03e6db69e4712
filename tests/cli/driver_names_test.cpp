// Finding a driver by what a user typed.
#include "driver/driver_names.h"

#include <gtest/gtest.h>

using namespace cli;

namespace {

const std::vector<std::string> kNames = {"CLI Loopback", "Focusrite USB ASIO", "2",
                                         "CLI Driver With A Name Of Mo...", "ASIO4ALL v2"};

TEST(DriverNames, MatchesByNameCaseOrIndex) {
    struct Case { const char* typed; int index; };
    const Case cases[] = {
        {"CLI Loopback", 0},
        {"cli loopback", 0},                                           // any case
        {"FOCUSRITE usb asio", 1},
        {"CLI Driver With A Name Of More Than Thirty-Two Bytes", 3},  // the full name
        {"cli driver with a name of more than thirty-two bytes", 3},
        {"CLI Driver With A Name Of Mo...", 3},                       // the listed form
        {"4", 4},                                                      // index
        {"0", 0},
        {"2", 2},  // a driver named "2" wins over index 2
        {"5", -1}, // no such index
        {"CLI", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(matchDriver(c.typed, kNames).index, c.index) << c.typed;
}

TEST(DriverNames, SuggestsTheClosestName) {
    struct Case { const char* typed; const char* suggestion; };
    const Case cases[] = {
        {"CLI Lopback", "CLI Loopback"},         // a letter missing
        {"CLI Loopbakc", "CLI Loopback"},        // two swapped
        {"focusrite", "Focusrite USB ASIO"},     // a part of the name
        {"ASIO4ALL", "ASIO4ALL v2"},
        {"No Such Thing At All", ""},            // nothing close
        {"", ""},
    };
    for (const Case& c : cases) {
        const DriverMatch m = matchDriver(c.typed, kNames);
        EXPECT_EQ(m.index, -1) << c.typed;
        EXPECT_EQ(m.suggestion, c.suggestion) << c.typed;
    }
}

TEST(DriverNames, NameForm) {
    EXPECT_EQ(nameForm("Short"), "Short");
    EXPECT_EQ(nameForm(std::string(31, 'a')), std::string(31, 'a'));
    EXPECT_EQ(nameForm(std::string(32, 'a')), std::string(28, 'a') + "...");
}

}  // namespace
