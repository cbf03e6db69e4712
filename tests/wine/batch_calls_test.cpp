// The batch calls of the real 32-bit DLL and the call log that they leave in the current
// directory. The log is a text file, so each line ends in CR LF on Windows.
#if TONEGATE_PROFILE == 32

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tonegate_dll.h"

namespace {

std::string hex(const void* p) {
    char text[16];
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

// Each test runs in a fresh directory of its own under the temporary directory.
class BatchCalls : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(GetCurrentDirectoryA(sizeof savedDir_, savedDir_), 0u);
        char temp[MAX_PATH];
        ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
        ASSERT_GT(GetTempFileNameA(temp, "tgb", 0, dir_), 0u);  // creates a file: make it a dir
        ASSERT_TRUE(DeleteFileA(dir_));
        ASSERT_TRUE(CreateDirectoryA(dir_, nullptr));
        ASSERT_TRUE(SetCurrentDirectoryA(dir_));
        ASSERT_TRUE(dll_.loaded());
    }
    void TearDown() override {
        SetCurrentDirectoryA(savedDir_);
        DeleteFileA((std::string(dir_) + "\\dll.log").c_str());
        RemoveDirectoryA((std::string(dir_) + "\\dll.log").c_str());
        RemoveDirectoryA(dir_);
    }

    static bool logExists() { return GetFileAttributesA("dll.log") != INVALID_FILE_ATTRIBUTES; }
    static std::string readLog() {
        std::ifstream file("dll.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    TonegateDll dll_;

private:
    char savedDir_[MAX_PATH];
    char dir_[MAX_PATH];
};

TEST_F(BatchCalls, LogListsEveryEntryOfEveryCall) {
    unsigned char bytes[16] = {};
    const BuffEntry play[3] = {
        {bytes, 16, 0}, {reinterpret_cast<void*>(0xABCDEF0), 4, 40}, {nullptr, -7, -2}};
    const BuffEntry capture[1] = {{bytes, 8, 1}};

    EXPECT_EQ(dll_.PlayBuff(play, 3), 40);
    EXPECT_EQ(dll_.IsPortPlaybackRunning(0), 1);
    // Before Prepare there is no input sample width: the entry is refused.
    EXPECT_EQ(dll_.CaptureBuff(capture, 1), -998);
    EXPECT_EQ(dll_.CaptureBuff(capture, -3), 0);
    EXPECT_EQ(dll_.IsCaptureRunning(), 1);

    EXPECT_EQ(readLog(),
              "Call PlayBuff: len=3\r\n"
              "index=0\r\nbuffer=0x" + hex(bytes) + "\r\nlen=16\r\nport=0\r\n\r\n"
              "index=1\r\nbuffer=0xabcdef0\r\nlen=4\r\nport=40\r\n\r\n"
              "index=2\r\nbuffer=0x0\r\nlen=-7\r\nport=-2\r\n\r\n"
              "Call CaptureBuff: len=1\r\n"
              "index=0\r\nbuffer=0x" + hex(bytes) + "\r\nlen=8\r\nport=1\r\n\r\n"
              "Call CaptureBuff: len=-3\r\n");
    dll_.StopPlayback();
    dll_.StopCapture();
}

TEST_F(BatchCalls, NullEntriesLeaveNoTrace) {
    EXPECT_EQ(dll_.PlayBuff(nullptr, 1), -998);
    EXPECT_EQ(dll_.CaptureBuff(nullptr, 1), -998);
    EXPECT_FALSE(logExists());
    EXPECT_EQ(dll_.IsCaptureRunning(), 0);
}

TEST_F(BatchCalls, LogLeftByAnEarlierRunIsKept) {
    std::ofstream("dll.log", std::ios::binary) << "Call PlayBuff: len=0\r\nleft over\r\n";
    const BuffEntry none[1] = {};
    EXPECT_EQ(dll_.CaptureBuff(none, 0), 0);
    dll_.StopCapture();
    EXPECT_EQ(readLog(), "Call PlayBuff: len=0\r\nleft over\r\nCall CaptureBuff: len=0\r\n");
}

// Wine's prefix user may write anywhere; a directory named dll.log cannot be opened as a file.
TEST_F(BatchCalls, UnopenableLogChangesNothing) {
    ASSERT_TRUE(CreateDirectoryA("dll.log", nullptr));
    unsigned char bytes[16] = {};
    const BuffEntry play[2] = {{bytes, 16, 31}, {bytes, 16, 32}};
    EXPECT_EQ(dll_.PlayBuff(play, 1), 0);
    EXPECT_EQ(dll_.IsPortPlaybackRunning(31), 1);
    EXPECT_EQ(dll_.PlayBuff(play, 2), 32);
    EXPECT_EQ(dll_.CaptureBuff(play, 0), 0);
    EXPECT_EQ(dll_.IsCaptureRunning(), 1);
    EXPECT_EQ(GetFileAttributesA("dll.log") & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    dll_.StopPlayback();
    dll_.StopCapture();
}

}  // namespace

#endif
