// The simulated registry behaves as Windows' does where the library relies on it.
#include <gtest/gtest.h>

#include "platform/sim/machine.h"

namespace tg {
namespace {

TEST(SimRegistry, NamesCompareWithoutCaseAndKeysEnumerateInCreationOrder) {
    sim::reset();
    sim::setValue(os::RegRoot::LocalMachine, "SOFTWARE\\ASIO\\Beta", "CLSID", "{b}");
    sim::setValue(os::RegRoot::LocalMachine, "software\\asio\\Alpha", "Description", "A");
    os::RegKey key;
    ASSERT_EQ(os::regOpenKey(os::RegRoot::LocalMachine, "Software\\Asio", &key), 0);
    char name[64];
    ASSERT_EQ(os::regEnumKey(key, 0, name, sizeof name), 0);
    EXPECT_STREQ(name, "Beta");
    ASSERT_EQ(os::regEnumKey(key, 1, name, sizeof name), 0);
    EXPECT_STREQ(name, "Alpha");
    EXPECT_EQ(os::regEnumKey(key, 2, name, sizeof name), 259);
    os::RegKey beta;
    ASSERT_EQ(os::regOpenSubKey(key, "BETA", &beta), 0);
    char text[16];
    uint32_t size = sizeof text;
    ASSERT_EQ(os::regQueryValue(beta, "clsid", text, &size), 0);
    EXPECT_STREQ(text, "{b}");
    EXPECT_EQ(size, 4u);
    os::regCloseKey(beta);
    os::regCloseKey(key);
    EXPECT_EQ(sim::openKeyHandles(), 0);
}

}  // namespace
}  // namespace tg
