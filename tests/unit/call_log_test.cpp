// The call log "./dll.log" as PlayBuff and CaptureBuff write it (32-bit profile). Each test runs
// in a fresh temporary current directory.
#if TONEGATE_PROFILE == 32

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "stream/batch_calls.h"
#include "tests/unit/batch_fixture.h"

namespace tg {
namespace {

unsigned char playData[16];
unsigned char captureBuffer[16];

void* fakePointer(uint64_t value) { return reinterpret_cast<void*>(static_cast<uintptr_t>(value)); }

std::string hex(const void* p) {
    char text[32];
    std::snprintf(text, sizeof text, "%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

// "@P" and "@C" in an expected log stand for the addresses of playData and captureBuffer.
std::string withAddresses(std::string text) {
    for (auto [mark, p] : {std::pair<const char*, const void*>{"@P", playData},
                           std::pair<const char*, const void*>{"@C", captureBuffer}}) {
        for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, 2, hex(p));
    }
    return text;
}

size_t openDescriptors() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator{}));
}

struct LogCall {
    bool play;
    std::vector<BuffEntry> entries;
    int32_t count;
    int32_t result;
};

struct LogCase {
    const char* name;
    const char* earlierLog;  // left in the directory before the calls, or null
    std::vector<LogCall> calls;
    const char* expected;
};

std::vector<LogCase> logCases() {
    const BuffEntry play0 = {playData, 16, 0};
    const BuffEntry capture1 = {captureBuffer, 8, 1};
    return {
        {"PlayBuffCountZero", nullptr, {{true, {play0}, 0, 0}}, "Call PlayBuff: len=0\n"},
        {"CaptureBuffNegativeCount", nullptr, {{false, {capture1}, -3, 0}},
         "Call CaptureBuff: len=-3\n"},
        // Lower-case hex without leading zeros; a null buffer is listed as 0x0.
        {"PlayBuffListsTheRefusedEntryAndTheLaterOnes", nullptr,
         {{true, {play0, {fakePointer(0xABCDEF0), 4, 40}, {nullptr, -7, -2}}, 3, 40}},
         "Call PlayBuff: len=3\n"
         "index=0\nbuffer=0x@P\nlen=16\nport=0\n\n"
         "index=1\nbuffer=0xabcdef0\nlen=4\nport=40\n\n"
         "index=2\nbuffer=0x0\nlen=-7\nport=-2\n\n"},
        {"CaptureBuffListsTheRefusedEntryAndTheLaterOnes", nullptr,
         {{false, {capture1, {fakePointer(0x10), 8, 40}, {fakePointer(0xFFFF), 8, 3}}, 3, -998}},
         "Call CaptureBuff: len=3\n"
         "index=0\nbuffer=0x@C\nlen=8\nport=1\n\n"
         "index=1\nbuffer=0x10\nlen=8\nport=40\n\n"
         "index=2\nbuffer=0xffff\nlen=8\nport=3\n\n"},
        {"TwoCallsAppendInTurn", nullptr,
         {{true, {play0}, 0, 0}, {false, {capture1}, 1, 0}},
         "Call PlayBuff: len=0\n"
         "Call CaptureBuff: len=1\n"
         "index=0\nbuffer=0x@C\nlen=8\nport=1\n\n"},
        {"LogOfAnEarlierRunIsKept", "Call PlayBuff: len=0\nleft over\n",
         {{false, {capture1}, 0, 0}},
         "Call PlayBuff: len=0\nleft over\nCall CaptureBuff: len=0\n"},
        // The whole pointer value, also above 32 bits (native builds are 64-bit code).
        {"WholePointerValue", nullptr,
         {{true, {{fakePointer(sizeof(void*) == 8 ? 0x7F00DEADBEEFull : 0xDEADBEEFull), 1, -1}},
           1, -1}},
         sizeof(void*) == 8 ? "Call PlayBuff: len=1\nindex=0\nbuffer=0x7f00deadbeef\nlen=1\nport=-1\n\n"
                            : "Call PlayBuff: len=1\nindex=0\nbuffer=0xdeadbeef\nlen=1\nport=-1\n\n"},
    };
}

using CallLog = BatchFixture;

TEST_F(CallLog, CallsAgainstTheExactBytesOfTheLog) {
    for (const LogCase& c : logCases()) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("dll.log");
        if (c.earlierLog) std::ofstream("dll.log", std::ios::binary) << c.earlierLog;
        const size_t descriptors = openDescriptors();

        for (const LogCall& call : c.calls) {
            const int32_t result = call.play ? playBuff(call.entries.data(), call.count)
                                             : captureBuff(call.entries.data(), call.count);
            EXPECT_EQ(result, call.result);
        }

        EXPECT_EQ(readLog(), withAddresses(c.expected));
        EXPECT_EQ(openDescriptors(), descriptors) << "the log was left open";
        emptyPorts();
    }
}

// Tests run as root, for whom a read-only directory is still writable; a directory named
// dll.log makes the log just as impossible to open.
class UnopenableLog : public BatchFixture {
protected:
    // What one session of calls observes: results, the flags, the bytes played and captured.
    std::vector<int> session() {
        const Bytes play = pattern(24, 1);
        Bytes capture(16, 0x55);
        const BuffEntry playEntries[2] = {{const_cast<unsigned char*>(play.data()), 24, 0},
                                          {const_cast<unsigned char*>(play.data()), 8, 40}};
        const BuffEntry captureEntry = {capture.data(), 16, 0};

        std::vector<int> seen;
        seen.push_back(playBuff(playEntries, 1));
        seen.push_back(playBuff(playEntries, 2));
        seen.push_back(captureBuff(&captureEntry, 1));
        seen.push_back(capture[0]);
        seen.push_back(isRunning(playbackRunning));
        seen.push_back(isRunning(captureRunning));
        for (int period = 0; period < 4; ++period) {
            const Bytes out = step(0, pattern(kInSpan, static_cast<unsigned char>(0x80 + period)));
            seen.insert(seen.end(), out.begin(), out.end());
            seen.push_back(portPlaying(0));
            seen.push_back(portCapturing(0));
        }
        seen.insert(seen.end(), capture.begin(), capture.end());
        return seen;
    }
};

TEST_F(UnopenableLog, BothCallsBehaveExactlyAsWithALog) {
    const std::vector<int> withLog = session();
    ASSERT_TRUE(logExists());
    emptyPorts();

    std::filesystem::remove("dll.log");
    ASSERT_EQ(mkdir("dll.log", 0755), 0);
    EXPECT_EQ(session(), withLog);
    EXPECT_TRUE(std::filesystem::is_empty("dll.log"));
}

}  // namespace
}  // namespace tg

#endif
