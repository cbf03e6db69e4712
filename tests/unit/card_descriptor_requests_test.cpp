// Descriptor requests against one simulated port: the exact requests sent, the answers that
// are refused, and the string collection over languages, descriptor walks and the video sweep.
#include <gtest/gtest.h>

#include "platform/profile.h"

#if TONEGATE_PROFILE == 64

#include <cstring>

#include "card/descriptor_requests.h"
#include "card/tracked_alloc.h"
#include "card_usb_fixture.h"

namespace tg {
namespace {

using namespace cardtest;
using Requests = std::vector<std::pair<int, int>>;
constexpr uint32_t kPort = 3;
constexpr uint32_t kDescriptorCode = 0x220410;

class DescriptorRequests : public testing::Test {
protected:
    void SetUp() override { sim::reset(); }
    void TearDown() override {
        freeList(list_);
        if (hub_) os::closeHandle(hub_);
        EXPECT_EQ(liveTrackedBlocks(), 0u);
        EXPECT_EQ(sim::openUsbHandles(), 0);
    }
    // Attaches the device at port 3 of a hub and opens the hub.
    void attach(sim::UsbPort device) {
        device.port = kPort;
        setHubs({hub(1, 4, {std::move(device)})});
        hub_ = os::createFile(hubPath(1).c_str(), os::GENERIC_WRITE, os::FILE_SHARE_WRITE,
                              os::OPEN_EXISTING, os::FILE_ATTRIBUTE_NORMAL);
        ASSERT_NE(hub_, os::invalidHandle());
    }
    StringNode* collect(const Bytes& device, const Bytes& config) {
        list_ = CollectStringDescriptors(
            hub_, kPort, reinterpret_cast<const usb::DeviceDescriptor*>(device.data()),
            reinterpret_cast<const usb::ConfigurationDescriptor*>(config.data()));
        return list_;
    }
    static void freeList(StringNode* node) {
        while (node) {
            StringNode* next = node->next;
            TrackedFree(node);
            node = next;
        }
    }
    static std::vector<std::string> texts(const StringNode* node) {
        std::vector<std::string> out;
        for (; node; node = node->next) {
            std::string t = std::to_string(node->descriptorIndex) + "/" +
                            std::to_string(node->languageId) + ":";
            for (int i = 2; i < node->descriptor[0]; i += 2)
                t.push_back(static_cast<char>(node->descriptor[i]));
            out.push_back(t);
        }
        return out;
    }
    os::Handle hub_ = nullptr;
    StringNode* list_ = nullptr;
};

sim::UsbPort deviceWith(std::vector<sim::UsbString> strings, Bytes config = audioConfig()) {
    sim::UsbPort p;
    p.device = deviceDescriptor(0x7312, 0x0041);
    p.config = std::move(config);
    p.strings = std::move(strings);
    return p;
}

sim::UsbString str(uint8_t index, uint16_t lang, const std::u16string& text) {
    return {index, lang, stringDescriptor(text)};
}

TEST_F(DescriptorRequests, ConfigurationIsProbedThenReadWhole) {
    const Bytes config = audioConfig();
    attach(deviceWith({}, config));
    usb::DescriptorRequest* block = RequestConfigDescriptor(hub_, kPort, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::memcmp(configurationSet(block), config.data(), config.size()), 0);

    const auto sent = sim::hubRequests();
    ASSERT_EQ(sent.size(), 2u);
    const uint32_t whole = 12 + static_cast<uint32_t>(config.size());
    const uint32_t sizes[] = {21, whole};
    const uint16_t lengths[] = {9, static_cast<uint16_t>(config.size())};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sent[i].code, kDescriptorCode);
        EXPECT_EQ(sent[i].inSize, sizes[i]);
        EXPECT_EQ(sent[i].outSize, sizes[i]);
        EXPECT_EQ(sent[i].port, kPort);
        EXPECT_EQ(sent[i].bmRequest, 0);
        EXPECT_EQ(sent[i].bRequest, 0);
        EXPECT_EQ(sent[i].wValue, 0x0200);
        EXPECT_EQ(sent[i].wIndex, 0);
        EXPECT_EQ(sent[i].wLength, lengths[i]);
    }
    EXPECT_EQ(block->ConnectionIndex, kPort);
    EXPECT_EQ(block->wLength, config.size());
    TrackedFree(block);
}

TEST_F(DescriptorRequests, UnusableConfigurationAnswersGiveNoBlock) {
    struct Case {
        const char* what;
        sim::ConfigFault fault;
        Bytes config;
        size_t requestsSent;
    };
    Bytes announcesMore = audioConfig();
    announcesMore[2] += 4;  // wTotalLength beyond the bytes the device has
    const Case cases[] = {
        {"refused", sim::ConfigFault::Refuse, audioConfig(), 1},
        {"probe answer short", sim::ConfigFault::None, {9, 2, 9, 0, 1, 1, 0, 0x80}, 1},
        {"wTotalLength below 9", sim::ConfigFault::None, configHeader(8), 1},
        {"wTotalLength 0", sim::ConfigFault::None, configHeader(0), 1},
        {"whole answer short", sim::ConfigFault::Short, audioConfig(), 2},
        {"fewer bytes than announced", sim::ConfigFault::None, announcesMore, 2},
        {"wTotalLength changes", sim::ConfigFault::TotalLengthChanges, audioConfig(), 2},
        {"no configuration", sim::ConfigFault::None, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::reset();
        sim::UsbPort device = deviceWith({}, c.config);
        device.configFault = c.fault;
        attach(device);
        EXPECT_EQ(RequestConfigDescriptor(hub_, kPort, 0), nullptr);
        EXPECT_EQ(sim::hubRequests().size(), c.requestsSent);
        EXPECT_EQ(liveTrackedBlocks(), 0u);
        os::closeHandle(hub_);
        hub_ = nullptr;
    }
}

TEST_F(DescriptorRequests, ConfigurationOfExactlyNineBytes) {
    attach(deviceWith({}, configHeader(9)));
    usb::DescriptorRequest* block = RequestConfigDescriptor(hub_, kPort, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(configurationSet(block)->wTotalLength, 9);
    TrackedFree(block);
}

TEST_F(DescriptorRequests, StringRequestAsksForTheLargestDescriptor) {
    attach(deviceWith({str(2, kGerman, u"Karte")}));
    StringNode* node = RequestStringDescriptor(hub_, kPort, 2, kGerman);
    ASSERT_NE(node, nullptr);
    const auto sent = sim::hubRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, kDescriptorCode);
    EXPECT_EQ(sent[0].inSize, 267u);
    EXPECT_EQ(sent[0].outSize, 267u);
    EXPECT_EQ(sent[0].port, kPort);
    EXPECT_EQ(sent[0].wValue, 0x0302);
    EXPECT_EQ(sent[0].wIndex, kGerman);
    EXPECT_EQ(sent[0].wLength, 255);
    EXPECT_EQ(node->next, nullptr);
    EXPECT_EQ(node->descriptorIndex, 2);
    EXPECT_EQ(node->languageId, kGerman);
    const Bytes expected = stringDescriptor(u"Karte");
    EXPECT_EQ(Bytes(node->descriptor, node->descriptor + node->descriptor[0]), expected);
    TrackedFree(node);
}

TEST_F(DescriptorRequests, MalformedStringAnswersGiveNoNode) {
    struct Case {
        const char* what;
        Bytes descriptor;
        bool fault;
        sim::StringFault how;
    };
    const Case cases[] = {
        {"refused", stringDescriptor(u"Kv"), true, sim::StringFault::Refuse},
        {"odd bLength", stringDescriptor(u"Kv"), true, sim::StringFault::OddLength},
        {"wrong type", stringDescriptor(u"Kv"), true, sim::StringFault::WrongType},
        {"bLength beyond the bytes returned", stringDescriptor(u"Kv"), true,
         sim::StringFault::LengthMismatch},
        {"nothing returned", {}, false, sim::StringFault::Refuse},
        {"one byte returned", {2}, false, sim::StringFault::Refuse},
        {"bLength 0", {0, 3, 'K', 0}, false, sim::StringFault::Refuse},
        {"bLength short of the bytes returned", {4, 3, 'K', 0, 'v', 0}, false,
         sim::StringFault::Refuse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::reset();
        sim::UsbPort device = deviceWith({{1, kEnglish, c.descriptor}});
        if (c.fault) device.stringFaults = {{1, kEnglish, c.how}};
        attach(device);
        EXPECT_EQ(RequestStringDescriptor(hub_, kPort, 1, kEnglish), nullptr);
        EXPECT_EQ(RequestStringDescriptor(hub_, kPort, 9, kEnglish), nullptr);  // not listed
        EXPECT_EQ(liveTrackedBlocks(), 0u);
        os::closeHandle(hub_);
        hub_ = nullptr;
    }
}

TEST_F(DescriptorRequests, HasStringIndexesLooksAtTheDeviceThenTheConfigurationSet) {
    struct Case {
        const char* what;
        Bytes device;
        Bytes config;
        int expected;
    };
    const Bytes noStrings = deviceDescriptor(0x7312, 0x0041, 0x0100, 0, 0, 0);
    Bytes zeroLength = configSet({{0, 4}, interfaceDescriptor(1, 5)});
    Bytes pastEnd = configSet({interfaceDescriptor(1, 0), {9, 4, 0, 0, 1, 1, 0, 0, 5}});
    pastEnd[2] -= 1;  // the last interface runs one byte past the end
    Bytes lastBytesUnread = configSet({{3, 36, 0}});
    lastBytesUnread[2] -= 1;
    const Case cases[] = {
        {"iManufacturer", deviceDescriptor(0x7312, 0x0041, 0x0100, 1, 0, 0), audioConfig(), 1},
        {"iProduct", deviceDescriptor(0x7312, 0x0041, 0x0100, 0, 1, 0), audioConfig(), 1},
        {"iSerialNumber", deviceDescriptor(0x7312, 0x0041, 0x0100, 0, 0, 1), audioConfig(), 1},
        {"no index anywhere", noStrings, audioConfig(), 0},
        {"iConfiguration", noStrings, configSet({interfaceDescriptor(1)}, 4), 1},
        {"iInterface", noStrings, configSet({interfaceDescriptor(1, 4)}), 1},
        {"iInterface, length 11", noStrings, configSet({{11, 4, 0, 0, 1, 1, 0, 0, 4, 0, 0}}), 1},
        {"other-speed iConfiguration", noStrings, configSet({{9, 7, 9, 0, 1, 1, 4, 0x80, 50}}), 1},
        {"configuration of length 10", noStrings, configSet({{10, 2, 9, 0, 1, 1, 4, 0, 0, 0}}), 0},
        {"interface of length 10 before iInterface", noStrings,
         configSet({{10, 4, 0, 0, 1, 1, 0, 0, 0, 0}, interfaceDescriptor(1, 4)}), 0},
        {"length 0 ends the walk", noStrings, zeroLength, 0},
        {"descriptor past the end", noStrings, pastEnd, 0},
        {"class-specific descriptor stepped over", noStrings,
         configSet({{9, 36, 1, 0, 0, 0, 0, 0, 7}, interfaceDescriptor(1, 4)}), 1},
        {"interface association not looked at", noStrings, configSet({{8, 11, 0, 2, 1, 0, 0, 4}}), 0},
        {"two bytes before the end are not examined", noStrings, lastBytesUnread, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HasStringIndexes(reinterpret_cast<const usb::DeviceDescriptor*>(c.device.data()),
                                   reinterpret_cast<const usb::ConfigurationDescriptor*>(c.config.data())),
                  c.expected);
    }
}

TEST_F(DescriptorRequests, UnreadableLanguageListStopsTheCollection) {
    attach(deviceWith({str(1, kEnglish, u"Kelvor")}));
    EXPECT_EQ(collect(deviceDescriptor(0x7312, 0x0041), audioConfig()), nullptr);
    EXPECT_EQ(sim::stringRequests(), (Requests{{0, 0}}));
}

TEST_F(DescriptorRequests, EveryIndexIsReadInEveryLanguageInListOrder) {
    attach(deviceWith({{0, 0, languageList({kGerman, kEnglish})},
                       str(1, kGerman, u"M"), str(1, kEnglish, u"m"), str(2, kGerman, u"P"),
                       str(2, kEnglish, u"p"), str(3, kGerman, u"S"), str(3, kEnglish, u"s")}));
    StringNode* list = collect(deviceDescriptor(0x7312, 0x0041), audioConfig());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(sim::stringRequests(), (Requests{{0, 0},
                                               {1, kGerman}, {1, kEnglish},
                                               {2, kGerman}, {2, kEnglish},
                                               {3, kGerman}, {3, kEnglish}}));
    EXPECT_EQ(texts(list), (std::vector<std::string>{"0/0:\x07\x09", "1/1031:M", "1/1033:m",
                                                     "2/1031:P", "2/1033:p", "3/1031:S",
                                                     "3/1033:s"}));
}

TEST_F(DescriptorRequests, ConfigurationSetIndexesFollowTheDeviceIndexesOnce) {
    // Configuration 4, association 6, interface 5, other-speed configuration 7 (not read),
    // and indexes already read.
    const Bytes config = configSet({{8, 11, 0, 2, 1, 0, 0, 6},
                                    interfaceDescriptor(1, 5),
                                    endpointDescriptor(0x81),
                                    {9, 7, 9, 0, 1, 1, 7, 0x80, 50},
                                    interfaceDescriptor(1, 1)},
                                   4);
    std::vector<sim::UsbString> strings = {{0, 0, languageList({kEnglish})}};
    for (uint8_t i = 1; i <= 7; ++i) strings.push_back(str(i, kEnglish, u"x"));
    attach(deviceWith(strings, config));
    ASSERT_NE(collect(deviceDescriptor(0x7312, 0x0041, 0x0100, 2, 2, 3), config), nullptr);
    EXPECT_EQ(sim::stringRequests(), (Requests{{0, 0}, {2, kEnglish}, {3, kEnglish},
                                               {4, kEnglish}, {6, kEnglish}, {5, kEnglish},
                                               {1, kEnglish}}));
}

TEST_F(DescriptorRequests, MalformedConfigurationSetsEndTheWalkKeepingWhatWasFound) {
    struct Case {
        const char* what;
        Bytes config;
    };
    Bytes pastEnd = configSet({interfaceDescriptor(1, 4), interfaceDescriptor(1, 5)});
    pastEnd[2] -= 1;
    const Case cases[] = {
        {"length 0", configSet({interfaceDescriptor(1, 4), {0, 4}, interfaceDescriptor(1, 5)})},
        {"interface of length 10", configSet({interfaceDescriptor(1, 4), {10, 4, 0, 0, 1, 1, 0, 0, 5, 0}})},
        {"association of length 7", configSet({interfaceDescriptor(1, 4), {7, 11, 0, 2, 1, 0, 5}})},
        {"configuration of length 8", configSet({interfaceDescriptor(1, 4), {8, 2, 9, 0, 1, 1, 5, 0}})},
        {"past the end", pastEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::reset();
        attach(deviceWith({{0, 0, languageList({kEnglish})}, str(4, kEnglish, u"a"),
                           str(5, kEnglish, u"b")}, c.config));
        list_ = collect(deviceDescriptor(0x7312, 0x0041, 0x0100, 0, 0, 0), c.config);
        EXPECT_EQ(sim::stringRequests(), (Requests{{0, 0}, {4, kEnglish}}));
        freeList(list_);
        list_ = nullptr;
        os::closeHandle(hub_);
        hub_ = nullptr;
    }
}

TEST_F(DescriptorRequests, VideoInterfaceSweepsIndexesUntilTheFirstFailure) {
    // Indexes 1 to 4 exist in both languages, 5 only in the first: the sweep asks 5 in both
    // languages' order and stops there.
    const Bytes config = configSet({interfaceDescriptor(14, 2), endpointDescriptor(0x81)});
    std::vector<sim::UsbString> strings = {{0, 0, languageList({kEnglish, kGerman})},
                                           str(5, kEnglish, u"five")};
    for (uint8_t i = 1; i <= 4; ++i) {
        strings.push_back(str(i, kEnglish, u"e"));
        strings.push_back(str(i, kGerman, u"g"));
    }
    attach(deviceWith(strings, config));
    ASSERT_NE(collect(deviceDescriptor(0x7312, 0x0041, 0x0100, 3, 0, 0), config), nullptr);
    EXPECT_EQ(sim::stringRequests(),
              (Requests{{0, 0}, {3, kEnglish}, {3, kGerman}, {2, kEnglish}, {2, kGerman},
                        {1, kEnglish}, {1, kGerman}, {4, kEnglish}, {4, kGerman},
                        {5, kEnglish}, {5, kGerman}}));
}

TEST_F(DescriptorRequests, FetchStringIndexStopsAtTheFirstFailingLanguage) {
    const uint16_t languages[] = {kEnglish, kGerman, 0x040C};
    attach(deviceWith({{0, 0, languageList({kEnglish})}, str(7, kEnglish, u"e"),
                       str(7, 0x040C, u"f")}));
    list_ = RequestStringDescriptor(hub_, kPort, 0, 0);
    ASSERT_NE(list_, nullptr);
    EXPECT_EQ(FetchStringIndex(hub_, kPort, 7, 3, languages, list_), kEFail);
    EXPECT_EQ(sim::stringRequests(), (Requests{{0, 0}, {7, kEnglish}, {7, kGerman}}));
    EXPECT_EQ(texts(list_).size(), 2u);

    // An index already in the list, the head's 0 included, sends nothing.
    EXPECT_EQ(FetchStringIndex(hub_, kPort, 7, 3, languages, list_), 0);
    EXPECT_EQ(FetchStringIndex(hub_, kPort, 0, 3, languages, list_), 0);
    EXPECT_EQ(sim::stringRequests().size(), 3u);
}

}  // namespace
}  // namespace tg

#endif  // TONEGATE_PROFILE == 64
