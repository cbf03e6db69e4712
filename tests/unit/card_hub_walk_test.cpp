// The hub walk over simulated hubs: which ports are asked, which devices count, which slots
// are written and with what, and the two error lines.
#include <gtest/gtest.h>

#include "platform/profile.h"

#if TONEGATE_PROFILE == 64

#include <atomic>
#include <cstring>
#include <thread>

#include "card/hub_walk.h"
#include "card/tracked_alloc.h"
#include "card_usb_fixture.h"

namespace tg {
namespace {

using namespace cardtest;
constexpr uint32_t kNodeInformation = 0x220408;
constexpr uint32_t kConnection = 0x22040C;
constexpr uint32_t kConnectionEx = 0x220448;

class HubWalk : public testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        std::memset(records_, 0xAB, sizeof records_);
        std::memset(&untouched_, 0xAB, sizeof untouched_);
    }
    void TearDown() override {
        EXPECT_EQ(liveTrackedBlocks(), 0u);
        EXPECT_EQ(sim::openUsbHandles(), 0);
    }
    uint32_t walk(uint32_t capacity = 8, bool withRecords = true) {
        uint32_t count = 12345;
        output_ = capturedStdout([&] { WalkUsbHubs(withRecords ? records_ : nullptr, capacity, &count); });
        return count;
    }
    bool untouched(int slot) const {
        return std::memcmp(&records_[slot], &untouched_, sizeof untouched_) == 0;
    }
    static std::vector<uint32_t> portsAsked(uint32_t code) {
        std::vector<uint32_t> ports;
        for (const auto& r : sim::hubRequests())
            if (r.code == code) ports.push_back(r.port);
        return ports;
    }
    CardRecord records_[10];
    CardRecord untouched_;
    std::string output_;
};

TEST_F(HubWalk, NoHubCountsNothing) {
    EXPECT_EQ(walk(), 0u);
    EXPECT_TRUE(untouched(0));
    EXPECT_EQ(sim::callCount(sim::Call::CreateFile), 0);
    EXPECT_EQ(sim::lastClassDevsFlags(), os::DIGCF_PRESENT | os::DIGCF_DEVICEINTERFACE);
}

TEST_F(HubWalk, NoHubSetCountsNothing) {
    setHubs({hub(1, 1, {cardPort(1)})});
    sim::failCalls(sim::Call::SetupDiGetClassDevs);
    EXPECT_EQ(walk(), 0u);
    EXPECT_TRUE(untouched(0));
}

TEST_F(HubWalk, OpensEachHubForSynchronousWrites) {
    setHubs({hub(1, 0, {})});
    walk();
    const sim::HubOpen open = sim::lastHubOpen();
    EXPECT_EQ(open.access, os::GENERIC_WRITE);
    EXPECT_EQ(open.shareMode, os::FILE_SHARE_WRITE);
    EXPECT_EQ(open.disposition, os::OPEN_EXISTING);
    EXPECT_EQ(open.flagsAndAttributes, os::FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(sim::lastDetailCbSize(), 8u);
}

TEST_F(HubWalk, PortsAreAskedFromOneToThePortCount) {
    setHubs({hub(1, 0, {}), hub(2, 3, {})});
    EXPECT_EQ(walk(), 0u);
    const auto sent = sim::hubRequests();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].code, kNodeInformation);
    EXPECT_EQ(sent[0].hub, 0u);  // the hub with no ports gets nothing else
    EXPECT_EQ(sent[0].inSize, 76u);
    EXPECT_EQ(sent[1].code, kNodeInformation);
    EXPECT_EQ(sent[1].hub, 1u);
    EXPECT_EQ(portsAsked(kConnectionEx), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(sent[2].inSize, 365u);
    EXPECT_EQ(sent[2].outSize, 365u);
}

TEST_F(HubWalk, RecognisesTheThreeModelsOnly) {
    struct Case {
        uint16_t vendor;
        uint16_t product;
        uint32_t count;
        uint16_t nameIndex;
    };
    const Case cases[] = {{0x2C7E, 0x5A1D, 1, 1}, {0x7312, 0x0042, 1, 0}, {0x7312, 0x0041, 1, 0},
                          {0x7312, 0x0043, 0, 0}, {0x2C7E, 0x0041, 0, 0}, {0, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        sim::reset();
        setHubs({hub(1, 2, {cardPort(2, c.vendor, c.product)})});
        ASSERT_EQ(walk(), c.count);
        if (c.count) {
            EXPECT_EQ(records_[0].vendorId, c.vendor);
            EXPECT_EQ(records_[0].productId, c.product);
            EXPECT_EQ(records_[0].nameIndex, c.nameIndex);
        } else {
            EXPECT_EQ(sim::configReads(), 0);
        }
    }
}

TEST_F(HubWalk, FillsTheRecordFromTheDescriptors) {
    sim::UsbPort card = cardPort(2, 0x7312, 0x0042, u"KV Card", u"SN-42", u"Kelvor");
    card.device = deviceDescriptor(0x7312, 0x0042, 0x0110);
    setHubs({hub(1, 2, {card})});
    ASSERT_EQ(walk(), 1u);
    EXPECT_EQ(records_[0].releaseNumber, 0x0110);
    EXPECT_STREQ(records_[0].productText, "KV Card");
    EXPECT_STREQ(records_[0].serialText, "SN-42");
    EXPECT_STREQ(records_[0].manufacturerText, "Kelvor");
    EXPECT_TRUE(untouched(1));
    EXPECT_EQ(output_, "");
}

TEST_F(HubWalk, PortsThatAreNotConnectedAreSkipped) {
    sim::UsbPort failed = cardPort(1);
    failed.status = 2;  // enumeration failed
    sim::UsbPort none = cardPort(2);
    none.status = 0;
    setHubs({hub(1, 3, {failed, none})});
    EXPECT_EQ(walk(), 0u);
    EXPECT_EQ(sim::configReads(), 0);
    EXPECT_TRUE(untouched(0));
}

TEST_F(HubWalk, OlderConnectionQueryStandsInForTheExQuery) {
    sim::UsbPort fallback = cardPort(1, 0x7312, 0x0041, u"Fallback");
    fallback.failConnectionEx = true;
    sim::UsbPort neither = cardPort(2);
    neither.failConnectionEx = true;
    neither.failConnection = true;
    setHubs({hub(1, 2, {fallback, neither})});
    ASSERT_EQ(walk(), 1u);
    EXPECT_EQ(portsAsked(kConnectionEx), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(portsAsked(kConnection), (std::vector<uint32_t>{1, 2}));
    EXPECT_STREQ(records_[0].productText, "Fallback");
    EXPECT_EQ(output_, "");
}

TEST_F(HubWalk, CountsEveryCardButFillsSlotsBelowTheCapacityOnly) {
    std::vector<sim::UsbPort> first, second;
    for (uint32_t p = 1; p <= 6; ++p)
        first.push_back(cardPort(p, 0x7312, 0x0041, u"card " + std::u16string(1, u'0' + p)));
    for (uint32_t p = 1; p <= 4; ++p)
        second.push_back(cardPort(p, 0x7312, 0x0041, u"card " + std::u16string(1, u'6' + p)));
    setHubs({hub(1, 6, first), hub(2, 4, second)});
    ASSERT_EQ(walk(8), 10u);
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(records_[slot].productText, "card " + std::to_string(slot + 1));
    EXPECT_TRUE(untouched(8));
    EXPECT_TRUE(untouched(9));
    EXPECT_EQ(sim::configReads(), 10);  // descriptors are read beyond the capacity too

    sim::clearHubRequests();
    EXPECT_EQ(walk(0, false), 10u);
    EXPECT_EQ(sim::configReads(), 10);
}

TEST_F(HubWalk, CardWithoutConfigurationIsCountedWithoutARecord) {
    sim::UsbPort refusing = cardPort(1);
    refusing.configFault = sim::ConfigFault::Refuse;
    setHubs({hub(1, 2, {refusing, cardPort(2, 0x2C7E, 0x5A1D, u"Second")})});
    ASSERT_EQ(walk(), 2u);
    EXPECT_TRUE(untouched(0));
    EXPECT_EQ(records_[1].vendorId, 0x2C7E);
    EXPECT_STREQ(records_[1].productText, "Second");
    EXPECT_EQ(sim::stringRequests().front(), (std::pair<int, int>{0, 0}));
}

TEST_F(HubWalk, TextsAreCutAndConvertedToTheirLowBytes) {
    struct Case {
        const char* what;
        std::u16string text;
        std::string expected;
    };
    const Case cases[] = {
        {"40 characters", u"0123456789012345678901234567890123456789",
         "0123456789012345678901234567890"},
        {"31 characters", u"0123456789012345678901234567890", "0123456789012345678901234567890"},
        {"U+00E9", u"Caf\u00e9", "Caf\xe9"},
        {"U+20AC", u"5\u20ac", "5\xac"},
        {"empty", u"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::reset();
        setHubs({hub(1, 1, {cardPort(1, 0x7312, 0x0041, c.text)})});
        ASSERT_EQ(walk(), 1u);
        EXPECT_EQ(std::string(records_[0].productText), c.expected);
        EXPECT_EQ(records_[0].productText[31], '\0');
    }
}

TEST_F(HubWalk, EachLanguageIsLaidOverTheTextInListOrder) {
    sim::UsbPort card = cardPort(1);
    card.strings = {{0, 0, languageList({kEnglish, kGerman})},
                    {2, kEnglish, stringDescriptor(u"ABCDEF")},
                    {2, kGerman, stringDescriptor(u"XYZ")},
                    {1, kEnglish, stringDescriptor(u"Kelvor")},
                    {1, kGerman, stringDescriptor(u"Kelvor")}};
    card.stringFaults = {{3, kEnglish, sim::StringFault::Refuse}};
    setHubs({hub(1, 1, {card})});
    ASSERT_EQ(walk(), 1u);
    EXPECT_STREQ(records_[0].productText, "XYZDEF");
    EXPECT_STREQ(records_[0].manufacturerText, "Kelvor");
    EXPECT_STREQ(records_[0].serialText, "");
}

TEST_F(HubWalk, IndexZeroGivesAnEmptyTextAndNoStringsNoRequests) {
    sim::UsbPort noSerial = cardPort(1);
    noSerial.device = deviceDescriptor(0x7312, 0x0041, 0x0100, 1, 2, 0);
    sim::UsbPort noStrings = cardPort(1);
    noStrings.device = deviceDescriptor(0x7312, 0x0041, 0x0100, 0, 0, 0);
    setHubs({hub(1, 1, {noSerial})});
    ASSERT_EQ(walk(), 1u);
    EXPECT_STREQ(records_[0].serialText, "");
    EXPECT_STREQ(records_[0].productText, "Kvcard");

    sim::reset();
    setHubs({hub(1, 1, {noStrings})});
    std::memset(records_, 0xAB, sizeof records_);
    ASSERT_EQ(walk(), 1u);
    EXPECT_TRUE(sim::stringRequests().empty());
    EXPECT_STREQ(records_[0].productText, "");
    EXPECT_STREQ(records_[0].serialText, "");
    EXPECT_STREQ(records_[0].manufacturerText, "");
}

TEST_F(HubWalk, HubsThatCannotBeOpenedOrQueriedArePrintedAndSkipped) {
    sim::UsbHub locked = hub(1, 1, {cardPort(1)});
    locked.openError = 5;
    sim::UsbHub silent = hub(2, 1, {cardPort(1)});
    silent.nodeInfoError = 31;
    setHubs({locked, silent, hub(3, 1, {cardPort(1)})});
    EXPECT_EQ(walk(), 1u);
    EXPECT_EQ(output_,
              "Error CreateFile : 0x5.\n"
              "Error IOCTL_USB_GET_NODE_INFORMATION: 0x1f.\n");
}

TEST_F(HubWalk, UnreadableHubDetailEndsTheWalkKeepingTheCount) {
    setHubs({hub(1, 1, {cardPort(1)}), hub(2, 1, {cardPort(1)})});
    // The size query of the second hub reports nothing.
    sim::failCalls(sim::Call::SetupDiGetDeviceInterfaceDetail, 2);
    EXPECT_EQ(walk(), 1u);
    EXPECT_EQ(sim::callCount(sim::Call::CreateFile), 1);
}

TEST_F(HubWalk, NoMemoryForAConnectionBufferSkipsTheHub) {
    setHubs({hub(1, 1, {cardPort(1)}), hub(2, 1, {cardPort(1)})});
    // First hub: its detail block, then the first connection buffer fails.
    sim::failCalls(sim::Call::GlobalAlloc, 1);
    EXPECT_EQ(walk(), 1u);
    EXPECT_EQ(sim::callCount(sim::Call::CreateFile), 2);
    EXPECT_EQ(output_, "");
}

TEST_F(HubWalk, ConcurrentWalksShareTheTrackedList) {
    setHubs({hub(1, 2, {cardPort(1), cardPort(2)})});
    std::vector<std::thread> walkers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        walkers.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                CardRecord records[8];
                uint32_t count = 0;
                WalkUsbHubs(records, 8, &count);
                if (count != 2 || std::strcmp(records[1].productText, "Kvcard") != 0) ++wrong;
            }
        });
    for (auto& w : walkers) w.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace tg

#endif  // TONEGATE_PROFILE == 64
