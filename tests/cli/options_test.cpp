// Command-line parsing of tonegate-cli.
#include "commands/options.h"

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

// A value that may be left out: taken when one follows, "" when the option is last or another
// option follows ("-" is a value).
TEST(Options, OptionalValue) {
    const std::vector<OptionSpec> specs = {{"json", true, true}, {"pairs", true}};
    struct Case { std::vector<std::string> args; const char* json; std::vector<std::string> positional; };
    const Case cases[] = {
        {{"Drv", "--json"}, "", {"Drv"}},
        {{"--json", "--pairs", "0:0", "Drv"}, "", {"Drv"}},
        {{"--json", "-", "Drv"}, "-", {"Drv"}},
        {{"--json", "r.json", "Drv"}, "r.json", {"Drv"}},
        {{"--json=--odd", "Drv"}, "--odd", {"Drv"}},
    };
    for (const Case& c : cases) {
        ParsedArgs p;
        std::string error;
        ASSERT_TRUE(parseArgs(c.args, specs, p, error)) << error;
        EXPECT_EQ(p.options.at("json"), c.json) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(p.positional, c.positional) << c.args[0] << " " << c.args[1];
    }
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
    EXPECT_EQ(parseChannelList("--channels", "0", error), std::vector<int>{0});
    EXPECT_EQ(parseChannelList("--channels", "3,0,17", error), (std::vector<int>{3, 0, 17}));
    for (const char* bad : {"", "0,", ",1", "0,,1", "a", "1.5", "-1", "0,1,0", "99999999999"})
        EXPECT_FALSE(parseChannelList("--channels", bad, error).has_value()) << bad;
    parseChannelList("--channels", "2,2", error);
    EXPECT_EQ(error, "--channels names channel 2 twice");
}

TEST(Options, ChannelRanges) {
    std::string error;
    std::vector<int> all(64);
    for (int k = 0; k < 64; ++k) all[size_t(k)] = k;
    EXPECT_EQ(parseChannelList("--channels", "0-63", error), all);
    EXPECT_EQ(parseChannelList("--in", "0,2,4-7", error), (std::vector<int>{0, 2, 4, 5, 6, 7}));
    EXPECT_EQ(parseChannelList("--out", "9-9,3-1,", error), std::nullopt);
    struct Case { const char* text; const char* message; };
    const Case cases[] = {
        {"5-2", "--channels range 5-2 runs backwards"},
        {"0-3,2", "--channels names channel 2 twice"},
        {"4-", "--channels expects a whole number of at least 0, not \"\""},
        {"-4", "--channels expects a whole number of at least 0, not \"-4\""},
        {"1-2-3", "--channels expects a whole number of at least 0, not \"2-3\""},
        {"0-5000", "--channels names more than 4096 channels"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(parseChannelList("--channels", c.text, error).has_value()) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
    EXPECT_EQ(parseChannelList("--channels", "2147483647-2147483647", error), std::vector<int>{2147483647});
}

TEST(Options, Numbers) {
    std::string error;
    EXPECT_EQ(parseInt("--out", "7", 0, error), 7);
    EXPECT_FALSE(parseInt("--out", "-1", 0, error).has_value());
    EXPECT_EQ(error, "--out expects a whole number of at least 0, not \"-1\"");
    EXPECT_FALSE(parseInt("--chunk", "0", 1, error).has_value());
    // Past the largest int the bound that was passed is the one named.
    for (const char* huge : {"2147483648", "99999999999999999999999"}) {
        EXPECT_FALSE(parseInt("--chunk", huge, 1, error).has_value()) << huge;
        EXPECT_EQ(error, "--chunk expects a whole number from 1 to 2147483647, not \"" + std::string(huge) + "\"");
    }
    EXPECT_EQ(parsePositive("--rate", "44100.5", error), 44100.5);
    for (const char* bad : {"0", "-3", "abc", "1e999", "nan", "", "48k"})
        EXPECT_FALSE(parsePositive("--rate", bad, error).has_value()) << bad;
}

}  // namespace
