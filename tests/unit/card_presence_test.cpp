// The presence check: where the card IDs must sit in a device path, in both profiles, and the
// release of every block and set on every path.
#include <gtest/gtest.h>

#include "card/card_presence.h"
#include "host/driver_list.h"
#include "card_usb_fixture.h"
#include "platform/profile.h"

namespace tg {
namespace {

using namespace cardtest;

constexpr const char* kSuffix = "#5&2f3e1a&0&2#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

std::string path(const std::string& ids) { return "\\\\?\\usb#" + ids + kSuffix; }

class CardPresence : public testing::Test {
protected:
    // The driver list exists before the scan's blocks are counted.
    void SetUp() override { restart(); }
    void TearDown() override { expectAllReleased(); }
    void restart() {
        sim::reset();
        getDriverList();
        liveBefore_ = sim::liveHeapBlocks();
    }
    void expectAllReleased() {
        EXPECT_EQ(sim::openUsbHandles(), 0);
        EXPECT_EQ(sim::liveHeapBlocks(), liveBefore_);
    }
    long liveBefore_ = 0;
    static bool scan(std::vector<std::string> paths, int detailFaultAt = -1) {
        sim::UsbMachine m;
        m.deviceInterfaces = std::move(paths);
        m.detailFaultAt = detailFaultAt;
        sim::setUsbMachine(std::move(m));
        return isKvcardInsert();
    }
};

struct PresenceCase {
    const char* what;
    std::vector<std::string> paths;
    int detailFaultAt;
    bool present64;
    bool present32;
};

TEST_F(CardPresence, FindsCardIdsRightAfterTheFirstEightCharacters) {
    const PresenceCase cases[] = {
        {"no USB device", {}, -1, false, false},
        {"model A", {path("vid_7312&pid_0041")}, -1, true, true},
        {"model B, path of exactly 25 characters", {"\\\\?\\usb#vid_7312&pid_0042"}, -1, true, true},
        {"model C lower case", {path("vid_2c7e&pid_5a1d")}, -1, true, false},
        {"model C upper case", {path("vid_2C7E&pid_5A1D")}, -1, true, false},
        {"model C mixed case", {path("vid_2C7E&pid_5a1d")}, -1, false, false},
        {"upper-case prefix", {path("VID_7312&PID_0041")}, -1, false, false},
        {"interface suffix", {path("vid_7312&pid_0041&mi_00")}, -1, true, true},
        {"one character later", {path("xvid_7312&pid_0041")}, -1, false, false},
        {"at the start", {"vid_7312&pid_0041#abcdefgh"}, -1, false, false},
        {"path of 24 characters", {"\\\\?\\usb#vid_7312&pid_004"}, -1, false, false},
        {"path of 8 characters", {"\\\\?\\usb#"}, -1, false, false},
        {"empty path", {""}, -1, false, false},
        {"other product", {path("vid_7312&pid_0043")}, -1, false, false},
        {"card after other devices",
         {path("vid_046d&pid_c01b"), "", path("vid_7312&pid_0042")}, -1, true, true},
        {"unreadable detail before a card",
         {path("vid_046d&pid_c01b"), path("vid_7312&pid_0041")}, 0, false, false},
        {"unreadable detail after a card",
         {path("vid_7312&pid_0041"), path("vid_7312&pid_0042")}, 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        EXPECT_EQ(scan(c.paths, c.detailFaultAt), kProfile == 64 ? c.present64 : c.present32);
        expectAllReleased();
    }
}

TEST_F(CardPresence, AsksForPresentDeviceInterfacesWithTheProfilesDetailSize) {
    EXPECT_TRUE(scan({path("vid_7312&pid_0041")}));
    EXPECT_EQ(sim::lastClassDevsFlags(), os::DIGCF_PRESENT | os::DIGCF_DEVICEINTERFACE);
    EXPECT_EQ(sim::lastDetailCbSize(), kProfile == 64 ? 8u : 5u);
}

TEST_F(CardPresence, StopsAtTheFirstCard) {
    EXPECT_TRUE(scan({path("vid_7312&pid_0041"), path("vid_7312&pid_0042")}));
    EXPECT_EQ(sim::callCount(sim::Call::SetupDiEnumDeviceInterfaces), 1);
    EXPECT_EQ(sim::callCount(sim::Call::SetupDiGetDeviceInterfaceDetail), 2);
}

TEST_F(CardPresence, FailuresOfTheSetupCallsAnswerNoCard) {
    const sim::Call failing[] = {sim::Call::SetupDiGetClassDevs,
                                 sim::Call::SetupDiEnumDeviceInterfaces, sim::Call::GlobalAlloc,
                                 // the size query reporting no size: nothing may be allocated
                                 sim::Call::SetupDiGetDeviceInterfaceDetail};
    for (sim::Call call : failing) {
        SCOPED_TRACE(static_cast<int>(call));
        restart();
        sim::failCalls(call);
        EXPECT_FALSE(scan({path("vid_7312&pid_0041")}));
        expectAllReleased();
        if (call == sim::Call::SetupDiGetDeviceInterfaceDetail) {
            EXPECT_EQ(sim::callCount(sim::Call::GlobalAlloc), 0);
        }
    }
}

// Through the export of a freshly loaded library, whose driver list is kept by design.
TEST(CardPresenceExport, CreatesTheDriverListOfAFreshLibraryFirst) {
    sim::reset();
    sim::setValue(os::RegRoot::LocalMachine, "software\\asio\\First", "clsid",
                  "{11111111-2222-3333-4444-555555555555}");
    sim::setValue(os::RegRoot::ClassesRoot, "clsid\\{11111111-2222-3333-4444-555555555555}\\InprocServer32",
                  "", "first.dll");
    sim::UsbMachine m;
    m.deviceInterfaces = {path("vid_7312&pid_0041")};
    sim::setUsbMachine(m);

    FreshLibrary library;
    ASSERT_TRUE(library.loaded());
    auto isKvcardInsert = library.fn<unsigned char (*)()>("IsKvcardInsert");
    auto driverCount = library.fn<int32_t (*)()>("getAsioDriverCount");
    ASSERT_TRUE(isKvcardInsert && driverCount);
    EXPECT_EQ(isKvcardInsert(), 1);
    // A registration made after the first call is not in the list that call created.
    sim::setValue(os::RegRoot::LocalMachine, "software\\asio\\Second", "clsid",
                  "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(driverCount(), 1);
    EXPECT_EQ(sim::openUsbHandles(), 0);
}

TEST(CardPresenceExport, NoDriverListMeansNoScan) {
    sim::reset();
    FreshLibrary library;
    ASSERT_TRUE(library.loaded());
    auto isKvcardInsert = library.fn<unsigned char (*)()>("IsKvcardInsert");
    sim::UsbMachine m;
    m.deviceInterfaces = {path("vid_7312&pid_0041")};
    sim::setUsbMachine(m);
    sim::failCalls(sim::Call::HeapAlloc);
    EXPECT_EQ(isKvcardInsert(), 0);
    EXPECT_EQ(sim::callCount(sim::Call::SetupDiGetClassDevs), 0);
    // The next call tries again and finds the card.
    EXPECT_EQ(isKvcardInsert(), 1);
    EXPECT_EQ(sim::openUsbHandles(), 0);
}

}  // namespace
}  // namespace tg
