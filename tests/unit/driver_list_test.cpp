// The driver list of a freshly loaded library: which registrations count, the name form,
// loading with its fallback, and releasing.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fresh_library.h"
#include "platform/sim/machine.h"
#include "simdevice/device_tracker.h"
#include "simdevice/native_class.h"

namespace tg::test {
namespace {

using os::RegRoot;

class DriverList : public ::testing::Test {
protected:
    void SetUp() override { sim::reset(); }
    void TearDown() override {
        lib_.reset();
        EXPECT_EQ(simdevice::liveDevices(), 0) << "the loaded driver is released";
        EXPECT_EQ(sim::openKeyHandles(), 0);
    }
    FreshLibrary& lib() {
        if (!lib_) lib_ = std::make_unique<FreshLibrary>();
        return *lib_;
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < lib().getAsioDriverCount(); ++i) {
            char name[32];
            EXPECT_EQ(lib().getAsioDriverName(i, name), 0);
            out.push_back(name);
        }
        return out;
    }

    std::unique_ptr<FreshLibrary> lib_;
};

TEST_F(DriverList, WithoutTheAsioKeyTheListIsEmpty) {
    char name[32];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(lib().getAsioDriverCount(), 0);
    EXPECT_EQ(lib().getAsioDriverName(0, name), -5003);
    EXPECT_EQ(name[0], 'x');
    EXPECT_EQ(lib().loadAsioDriver("Anything"), 0);
    EXPECT_FALSE(sim::comInitializedOnThisThread()) << "an empty list initialises nothing";
}

TEST_F(DriverList, OnlyUsableRegistrationsTakeAnIndex) {
    simdevice::registerNative("First");
    sim::setValue(RegRoot::LocalMachine, "SOFTWARE\\ASIO\\No Clsid", "Description", "x");
    sim::setValue(RegRoot::LocalMachine, "SOFTWARE\\ASIO\\Bad Clsid", "CLSID", "{not-a-guid}");
    sim::setValue(RegRoot::LocalMachine, "SOFTWARE\\ASIO\\Unregistered", "CLSID",
                  "{00000000-1111-2222-3333-444444444444}");
    const Guid noServer = simdevice::registerNative("No Server");
    sim::setValue(RegRoot::ClassesRoot, "CLSID\\" + sim::guidText(noServer), "", "");
    sim::denyOpen(RegRoot::ClassesRoot, "CLSID\\" + sim::guidText(noServer) + "\\InprocServer32");
    const Guid denied = simdevice::registerNative("Denied");
    (void)denied;
    sim::denyOpen(RegRoot::LocalMachine, "SOFTWARE\\ASIO\\Denied");
    const Guid plain = simdevice::registerNative("Key Name Only");
    (void)plain;
    simdevice::registerNative("Described", {{"Description", "Shown Name"}});
    EXPECT_EQ(names(), (std::vector<std::string>{"First", "Key Name Only", "Shown Name"}));
    EXPECT_TRUE(sim::comInitializedOnThisThread());
    char name[32];
    EXPECT_EQ(lib().getAsioDriverName(0, nullptr), -5001);
    EXPECT_EQ(lib().getAsioDriverName(3, name), -5003);
    EXPECT_EQ(lib().getAsioDriverName(-1, name), -5003);
}

TEST_F(DriverList, ADescriptionThatCannotBeReadGivesTheKeyName) {
    simdevice::registerNative("Plain Key");
    // registerNative writes a Description; take it away by failing its read.
    sim::failCalls(sim::Call::RegQueryValue, 1);  // the CLSID read succeeds, ...
    sim::failCalls(sim::Call::RegQueryValue, 2);  // ... the InprocServer32 read too
    EXPECT_EQ(names(), (std::vector<std::string>{"Plain Key"}));
}

TEST_F(DriverList, NamesAreShownAndMatchedInTheirShortForm) {
    const std::string n31(31, 'a'), n32(32, 'b'), n40 = std::string(28, 'c') + "defghijkmnop";
    for (const std::string& n : {n31, n32, n40}) simdevice::registerNative(n);
    simdevice::registerNative("Long", {{"Description", std::string(300, 'e')}});
    const auto shown = names();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], n31);
    EXPECT_EQ(shown[1], std::string(28, 'b') + "...");
    EXPECT_EQ(shown[2], std::string(28, 'c') + "...");
    EXPECT_EQ(shown[3], std::string(28, 'e') + "...") << "a description of any length";
    EXPECT_EQ(lib().loadAsioDriver(n31.c_str()), 1);
    EXPECT_EQ(lib().loadAsioDriver(n40.c_str()), 0) << "the full name is not the name form";
    EXPECT_EQ(lib().loadAsioDriver(shown[2].c_str()), 1);
    EXPECT_EQ(lib().loadAsioDriver("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), 0) << "case matters";
}

TEST_F(DriverList, OfTwoEqualNameFormsTheFirstIsLoaded) {
    const std::string stem(28, 'd');
    simdevice::registerNative(stem + "-one-long", {{"Outputs", "3"}});
    simdevice::registerNative(stem + "-two-long", {{"Outputs", "5"}});
    ASSERT_EQ(lib().loadAsioDriver((stem + "...").c_str()), 1);
    ASSERT_EQ(lib().Initialize(), 0);
    EXPECT_EQ(lib().GetOutputChannelCount(), 3);
}

TEST_F(DriverList, NoMatchKeepsTheLoadedDriver) {
    simdevice::registerNative("Kept");
    ASSERT_EQ(lib().loadAsioDriver("Kept"), 1);
    EXPECT_EQ(lib().loadAsioDriver("Missing"), 0);
    EXPECT_EQ(lib().loadAsioDriver(nullptr), 0);
    EXPECT_EQ(lib().Initialize(), 0);
}

TEST_F(DriverList, AFailedCreationFallsBackToThePreviousDriverUninitialised) {
    simdevice::registerNative("Good", {{"Outputs", "4"}});
    simdevice::registerNative("Broken", {{"Faults", "create"}});
    ASSERT_EQ(lib().loadAsioDriver("Good"), 1);
    ASSERT_EQ(lib().Initialize(), 0);
    EXPECT_EQ(lib().loadAsioDriver("Broken"), 0);
    EXPECT_EQ(simdevice::liveDevices(), 1) << "a fresh object of the previous driver";
    EXPECT_EQ(simdevice::lastLog()->count(simdevice::Method::init), 0);
    EXPECT_EQ(lib().Initialize(), 0);
    EXPECT_EQ(lib().GetOutputChannelCount(), 4);
    lib().releaseAsioDriver();
    EXPECT_EQ(lib().loadAsioDriver("Broken"), 0) << "with nothing loaded there is no fallback";
    EXPECT_EQ(lib().Initialize(), -1000);
    EXPECT_EQ(simdevice::liveDevices(), 0);
}

TEST_F(DriverList, LoadingTheLoadedDriverReplacesItsObject) {
    simdevice::registerNative("Twice");
    ASSERT_EQ(lib().loadAsioDriver("Twice"), 1);
    auto first = simdevice::lastLog();
    ASSERT_EQ(lib().loadAsioDriver("Twice"), 1);
    EXPECT_TRUE(first->destroyed());
    EXPECT_EQ(simdevice::liveDevices(), 1);
}

TEST_F(DriverList, ReleaseFirstCreatesNothingAndReleaseLeavesNoDriver) {
    simdevice::registerNative("Released");
    lib().releaseAsioDriver();
    EXPECT_EQ(sim::callCount(sim::Call::RegOpenKey), 0) << "no list was created";
    EXPECT_FALSE(sim::comInitializedOnThisThread());
    ASSERT_EQ(lib().loadAsioDriver("Released"), 1);
    lib().releaseAsioDriver();
    EXPECT_EQ(simdevice::liveDevices(), 0);
    EXPECT_EQ(lib().Initialize(), -1000);
    lib().releaseAsioDriver();  // nothing loaded: nothing to do
}

TEST_F(DriverList, NoMemoryStoresNothingAndTheNextCallTriesAgain) {
    simdevice::registerNative("Later");
    sim::failCalls(sim::Call::HeapAlloc);
    EXPECT_EQ(lib().getAsioDriverCount(), 0);
    EXPECT_EQ(sim::liveHeapBlocks(), 0);
    EXPECT_EQ(lib().getAsioDriverCount(), 1);
    lib_.reset();
    sim::failCalls(sim::Call::HeapAlloc);
    char name[32] = "untouched";
    EXPECT_EQ(lib().getAsioDriverName(0, name), -994);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(lib().loadAsioDriver("Later"), 1);
}

TEST_F(DriverList, ConcurrentFirstCallsCreateOneList) {
    simdevice::registerNative("Shared");
    FreshLibrary& loaded = lib();
    std::vector<std::thread> threads;
    std::vector<int32_t> counts(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { counts[i] = loaded.getAsioDriverCount(); });
    for (auto& t : threads) t.join();
    for (int32_t c : counts) EXPECT_EQ(c, 1);
    // One list: software\asio, its one subkey and the class key were opened once each.
    EXPECT_EQ(sim::callCount(sim::Call::RegOpenKey), 4);
}

}  // namespace
}  // namespace tg::test
