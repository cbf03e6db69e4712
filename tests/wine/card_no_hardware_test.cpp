// The real DLL's card exports under wine, where no USB device and no hub is present: no card,
// no product information, and the caller's buffers untouched.
#include <gtest/gtest.h>

#include <cstring>

#include "tonegate_dll.h"

namespace {

TEST(CardNoHardware, NoCardIsPresent) {
    TonegateDll dll;
    ASSERT_TRUE(dll.loaded());
    ASSERT_NE(dll.IsKvcardInsert, nullptr);
    EXPECT_EQ(dll.IsKvcardInsert(), 0);
    EXPECT_EQ(dll.IsKvcardInsert(), 0);
}

#if TONEGATE_PROFILE == 64
TEST(CardNoHardware, ProductInformationAnswersZero) {
    TonegateDll dll;
    ASSERT_TRUE(dll.loaded());
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(dll.GetProductNum(), 0);
    EXPECT_EQ(dll.GetManufacturerName(buffer, sizeof buffer), 0);
    EXPECT_EQ(dll.GetProductName(buffer, sizeof buffer), 0);
    EXPECT_EQ(dll.GetProductSerial(buffer, sizeof buffer), 0);
    EXPECT_EQ(dll.GetProductVersion(buffer), 0);
    for (char c : buffer) EXPECT_EQ(c, '#');
}
#endif

}  // namespace
