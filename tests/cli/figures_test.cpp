// Figures as tonegate-cli prints them.
#include "files/figures.h"

#include <gtest/gtest.h>

using namespace cli;

namespace {

TEST(Figures, SecondsRoundedToTheMillisecond) {
    struct Case { double seconds; const char* text; };
    const Case cases[] = {
        {0.00497917, "0.005"}, {480 / 48000.0, "0.01"}, {2, "2"},     {0.0201, "0.02"},
        {1234.5678, "1234.568"}, {0.0004, "0"},       {-0.0001, "0"}, {59.9996, "60"},
        {-1.5, "-1.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(secondsText(c.seconds), c.text) << c.seconds;
}

TEST(Figures, Dbfs) {
    EXPECT_EQ(dbfs(0.5), "-6.0");
    EXPECT_EQ(dbfs(1.0), "0.0");
    EXPECT_EQ(dbfs(0), "-inf");
}

}  // namespace
