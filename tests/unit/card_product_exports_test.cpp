// The product-information exports of the library as a client loads it, and the selection of
// the single card behind them.
#include <gtest/gtest.h>

#include "platform/profile.h"

#if TONEGATE_PROFILE == 64

#include <cstring>

#include "card/product_info.h"
#include "card_usb_fixture.h"

namespace tg {
namespace {

using namespace cardtest;
using TextExport = unsigned char (*)(char*, int32_t);

class ProductExports : public testing::Test {
protected:
    void SetUp() override {
        sim::reset();
        ASSERT_TRUE(library_.loaded());
        ASSERT_TRUE(productNum && manufacturer && product && serial && version);
        std::memset(buffer_, '#', sizeof buffer_);
    }
    void TearDown() override {
        EXPECT_EQ(sim::liveHeapBlocks(), 0);  // every walk gave back all it took
        EXPECT_EQ(sim::openUsbHandles(), 0);
    }
    static void attach(std::vector<sim::UsbPort> ports) {
        const auto portCount = static_cast<uint8_t>(ports.size() + 1);
        setHubs({hub(1, portCount, std::move(ports))});
    }
    bool bufferUntouched() const {
        for (char c : buffer_)
            if (c != '#') return false;
        return true;
    }

    FreshLibrary library_;
    int32_t (*productNum)() = library_.fn<int32_t (*)()>("GetProductNum");
    TextExport manufacturer = library_.fn<TextExport>("GetManufacturerName");
    TextExport product = library_.fn<TextExport>("GetProductName");
    TextExport serial = library_.fn<TextExport>("GetProductSerial");
    unsigned char (*version)(char*) = library_.fn<unsigned char (*)(char*)>("GetProductVersion");
    char buffer_[64];
};

TEST_F(ProductExports, NoCardLeavesTheBufferAlone) {
    EXPECT_EQ(productNum(), 0);
    for (TextExport text : {manufacturer, product, serial})
        EXPECT_EQ(text(buffer_, sizeof buffer_), 0);
    EXPECT_EQ(version(buffer_), 0);
    EXPECT_TRUE(bufferUntouched());
}

TEST_F(ProductExports, OneCardHandsOutItsTextsAndRelease) {
    sim::UsbPort card = cardPort(1, 0x2C7E, 0x5A1D, u"KV Soundcard", u"SN-77", u"Kelvor");
    card.device = deviceDescriptor(0x2C7E, 0x5A1D, 0x0110);
    attach({card});
    EXPECT_EQ(productNum(), 1);
    EXPECT_EQ(manufacturer(buffer_, sizeof buffer_), 1);
    EXPECT_STREQ(buffer_, "Kelvor");
    EXPECT_EQ(product(buffer_, sizeof buffer_), 1);
    EXPECT_STREQ(buffer_, "KV Soundcard");
    EXPECT_EQ(serial(buffer_, sizeof buffer_), 1);
    EXPECT_STREQ(buffer_, "SN-77");
    EXPECT_EQ(version(buffer_), 1);
    EXPECT_STREQ(buffer_, "1.10");
}

TEST_F(ProductExports, SeveralCardsSelectNone) {
    for (int cards : {2, 10}) {
        SCOPED_TRACE(cards);
        std::vector<sim::UsbPort> ports;
        for (int p = 1; p <= cards; ++p) ports.push_back(cardPort(p, 0x7312, p % 2 ? 0x0041 : 0x0042));
        attach(ports);
        EXPECT_EQ(productNum(), cards);
        for (TextExport text : {manufacturer, product, serial})
            EXPECT_EQ(text(buffer_, sizeof buffer_), 0);
        EXPECT_EQ(version(buffer_), 0);
        EXPECT_TRUE(bufferUntouched());
    }
}

TEST_F(ProductExports, TextsAreBoundedByTheLength) {
    struct Case {
        int32_t length;
        bool nullBuffer;
        unsigned char result;
        const char* written;  // null: nothing written
    };
    const Case cases[] = {
        {0, false, 1, nullptr}, {-3, false, 1, nullptr}, {1, false, 1, ""},
        {5, false, 1, "0123"},  {11, false, 1, "0123456789"}, {64, false, 1, "0123456789"},
        {8, true, 0, nullptr},  {0, true, 1, nullptr},
    };
    attach({cardPort(1, 0x7312, 0x0041, u"0123456789", u"0123456789", u"0123456789")});
    for (TextExport text : {manufacturer, product, serial}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.length);
            std::memset(buffer_, '#', sizeof buffer_);
            EXPECT_EQ(text(c.nullBuffer ? nullptr : buffer_, c.length), c.result);
            if (c.written) {
                EXPECT_STREQ(buffer_, c.written);
                EXPECT_EQ(buffer_[std::strlen(c.written) + 1], '#');
            } else {
                EXPECT_TRUE(bufferUntouched());
            }
        }
    }
}

TEST_F(ProductExports, ReleaseNumberIsWrittenAsHexadecimalParts) {
    const std::pair<uint16_t, const char*> cases[] = {
        {0x0102, "1.2"}, {0x0110, "1.10"}, {0x00A5, "0.a5"}, {0xFFFF, "ff.ff"},
        {0x1234, "12.34"}, {0x0100, "1.0"}, {0x0000, "0.0"}};
    for (const auto& [release, text] : cases) {
        SCOPED_TRACE(text);
        sim::UsbPort card = cardPort(1);
        card.device = deviceDescriptor(0x7312, 0x0041, release);
        attach({card});
        std::memset(buffer_, '#', sizeof buffer_);
        EXPECT_EQ(version(buffer_), 1);
        EXPECT_STREQ(buffer_, text);
    }
    EXPECT_EQ(version(nullptr), 0);
}

TEST_F(ProductExports, MissingProductStringGivesAnEmptyText) {
    sim::UsbPort card = cardPort(1);
    card.device = deviceDescriptor(0x7312, 0x0041, 0x0100, 1, 0, 3);
    attach({card});
    EXPECT_EQ(product(buffer_, sizeof buffer_), 1);
    EXPECT_STREQ(buffer_, "");
}

TEST_F(ProductExports, CardCountedWithoutARecordIsNotSelected) {
    // Two cards, the first refusing its configuration: its slot stays unwritten and does not
    // qualify, so the second card is the single one selected.
    sim::UsbPort refusing = cardPort(1, 0x7312, 0x0041, u"First");
    refusing.configFault = sim::ConfigFault::Refuse;
    attach({refusing, cardPort(2, 0x7312, 0x0042, u"Second")});
    EXPECT_EQ(productNum(), 2);
    EXPECT_EQ(product(buffer_, sizeof buffer_), 1);
    EXPECT_STREQ(buffer_, "Second");

    attach({refusing});
    std::memset(buffer_, '#', sizeof buffer_);
    EXPECT_EQ(productNum(), 1);
    EXPECT_EQ(product(buffer_, sizeof buffer_), 0);
    EXPECT_EQ(version(buffer_), 0);
    EXPECT_TRUE(bufferUntouched());
}

TEST(SelectSingleCard, CountsQualifyingWrittenSlotsBelowTheCountAndEight) {
    CardRecord records[10];
    clearCardSlots(records, 10);
    EXPECT_EQ(SelectSingleCard(records, 10), -1);
    records[3].nameIndex = 1;
    EXPECT_EQ(SelectSingleCard(records, 4), 3);
    EXPECT_EQ(SelectSingleCard(records, 3), -1);  // slot 3 is not below the count
    records[9].nameIndex = 0;
    EXPECT_EQ(SelectSingleCard(records, 10), 3);  // slot 9 is past the eight slots
    records[5].nameIndex = 0;
    EXPECT_EQ(SelectSingleCard(records, 10), -1);
    records[5].nameIndex = 2;  // selects no product name
    EXPECT_EQ(SelectSingleCard(records, 10), 3);
}

}  // namespace
}  // namespace tg

#endif  // TONEGATE_PROFILE == 64
