// Finding a driver as a user names it, in process: by its index in `list`.
#include <gtest/gtest.h>

#include "cli_run.h"

using namespace clitest;

namespace {

TEST(Lookup, ByIndexFromList) {
    CliRun list = run({"list"});
    ASSERT_EQ(list.status, 0) << list.err;
    const size_t at = list.out.find("  CLI Width2\n");
    ASSERT_NE(at, std::string::npos) << list.out;
    const size_t lineStart = list.out.rfind('\n', at) + 1;
    const std::string index = list.out.substr(lineStart, at - lineStart);
    CliRun info = run({"info", index});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(contains(info.out, "driver \"CLI Width2\"")) << info.out;
}

}  // namespace
