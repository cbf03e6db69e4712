// Command-line parsing of tonegate-cli.
#include "options.h"

#include <gtest/gtest.h>

using namespace cli;

namespace {

const std::vector<OptionSpec> kSpecs = {{"channels", true}, {"rate", true}, {"verbose", false}};

TEST(Options, PositionalAndOptionsInAnyOrder) {
    ParsedArgs p;
    std::string error;
    ASSERT_TRUE(parseArgs({"--rate", "44100", "Drv", "--channels=0,1", "a.wav", "--verbose"}, kSpecs, p, error))
        << error;
    EXPECT_EQ(p.positional, (std::vector<std::string>{"Drv", "a.wav"}));
    EXPECT_EQ(p.options.at("rate"), "44100");
    EXPECT_EQ(p.options.at("channels"), "0,1");
    EXPECT_TRUE(p.has("verbose"));
    EXPECT_FALSE(p.help);
}

TEST(Options, HelpAndEndOfOptions) {
    ParsedArgs p;
    std::string error;
    ASSERT_TRUE(parseArgs({"-h", "--", "--rate", "-"}, kSpecs, p, error)) << error;
    EXPECT_TRUE(p.help);
    EXPECT_EQ(p.positional, (std::vector<std::string>{"--rate", "-"}));
}

TEST(Options, Errors) {
    struct Case { std::vector<std::string> args; const char* message; };
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus=1"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"--rate"}, "--rate needs a value"},
        {{"--verbose=yes"}, "--verbose takes no value"},
    };
    for (const Case& c : cases) {
        ParsedArgs p;
        std::string error;
        EXPECT_FALSE(parseArgs(c.args, kSpecs, p, error));
        EXPECT_EQ(error, c.message);
    }
}

TEST(Options, ChannelLists) {
    std::string error;
    EXPECT_EQ(parseChannelList("0", error), std::vector<int>{0});
    EXPECT_EQ(parseChannelList("3,0,17", error), (std::vector<int>{3, 0, 17}));
    for (const char* bad : {"", "0,", ",1", "0,,1", "a", "1.5", "-1", "0,1,0", "99999999999"})
        EXPECT_FALSE(parseChannelList(bad, error).has_value()) << bad;
    parseChannelList("2,2", error);
    EXPECT_EQ(error, "--channels names channel 2 twice");
}

TEST(Options, Numbers) {
    std::string error;
    EXPECT_EQ(parseInt("--out", "7", 0, error), 7);
    EXPECT_FALSE(parseInt("--out", "-1", 0, error).has_value());
    EXPECT_EQ(error, "--out expects a whole number of at least 0, not \"-1\"");
    EXPECT_FALSE(parseInt("--chunk", "0", 1, error).has_value());
    EXPECT_EQ(parsePositive("--rate", "44100.5", error), 44100.5);
    for (const char* bad : {"0", "-3", "abc", "1e999", "nan", "", "48k"})
        EXPECT_FALSE(parsePositive("--rate", bad, error).has_value()) << bad;
}

}  // namespace
