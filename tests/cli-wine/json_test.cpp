// The --json report, in process against stepped devices: one JSON document on standard output
// (the text on standard error) with what the text says, parsed here as a script would.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli_run.h"

using namespace cli;
using namespace clitest;
using nlohmann::json;

namespace {

class Json : public ::testing::Test {
protected:
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string path = tempPath(name), source = tempPath(name + "-source");
    void TearDown() override {
        std::remove(path.c_str());
        std::remove(source.c_str());
    }
    // Parses standard output as one document, and checks the parts every report has.
    json parsed(const CliRun& r) {
        json report = json::parse(r.out);  // throws on anything but exactly one document
        EXPECT_EQ(report["exit_status"], r.status);
        EXPECT_EQ(report["result"], exitStatusName(r.status));
        EXPECT_EQ(report["tool"]["name"], "tonegate-cli");
        EXPECT_EQ(report["tool"]["bits"], int(sizeof(void*) * 8));
        EXPECT_TRUE(report["messages"].is_array());
        return report;
    }
};

// A damaged playback: the figures of the text (driver, latencies, the gap with its position,
// peaks, clips), the exit status 3, and the text itself on standard error.
TEST_F(Json, PlayReportsTheTakeAndItsDamage) {
    std::vector<double> samples = testFrames(1000, 2);
    samples[10] = 1.5;  // clips in Int16
    ASSERT_TRUE(writeWav(source, wavFormatFor(2, 48000, SampleKind::Float, 32), samples));
    SteppedClock held(-1, -1, 4, 6);
    CliRun r = runWith(held, {"play", "CLI Width2", source, "--chunk", "128", "--json"});
    ASSERT_EQ(r.status, kExitDamaged) << r.out << r.err;
    const json report = parsed(r);
    EXPECT_EQ(report["command"], "play");
    EXPECT_EQ(report["library"]["bits"], int(sizeof(void*) * 8));
    EXPECT_EQ(report["driver"]["name"], "CLI Width2");
    EXPECT_EQ(report["driver"]["sample_rate"], 48000.0);
    EXPECT_EQ(report["driver"]["period_frames"], 64);
    EXPECT_EQ(report["driver"]["latencies"], json({{"input", 256}, {"output", 256}}));
    EXPECT_EQ(report["driver"]["outputs"][1]["type"], "Int16MSB");
    const json& playback = report["playback"];
    EXPECT_EQ(playback["frames"], 1000);
    EXPECT_EQ(playback["chunk_frames"], 128);
    ASSERT_EQ(playback["gaps"].size(), 1u);
    EXPECT_EQ(playback["gaps"][0]["frame"], 384);
    EXPECT_EQ(playback["clipped"], json({1, 0}));
    EXPECT_EQ(playback["peaks_dbfs"][0], 3.5);
    EXPECT_EQ(report["stream"]["end"], "done");
    EXPECT_TRUE(report["events"].empty());
    EXPECT_TRUE(contains(r.err, "played 1000 frames")) << r.err;
    EXPECT_TRUE(contains(report["messages"].dump(), "damaged take: 1 gap")) << report["messages"];
}

// A recording that lost frames: where and how many, the file, its format; the events of a
// driver with messages, with their times.
TEST_F(Json, RecordReportsLostFramesAndEvents) {
    SteppedClock held(-1, -1, 2, 800);
    CliRun r = runWith(held, {"record", "CLI Width2", path, "--seconds", "2", "--channels", "0", "--json"});
    ASSERT_EQ(r.status, kExitDamaged) << r.err;
    json report = parsed(r);
    const json& recording = report["recording"];
    EXPECT_EQ(recording["file"], path);
    EXPECT_EQ(recording["format"], "PCM 16-bit");
    EXPECT_EQ(recording["frames"], 96000);
    const int lost = (2 + 800 - 750) * 64;
    EXPECT_EQ(recording["lost_frames"], lost);
    ASSERT_EQ(recording["lost"].size(), 1u);
    EXPECT_EQ(recording["lost"][0]["frame"], 48000);
    EXPECT_EQ(recording["lost"][0]["frames"], lost);
    EXPECT_EQ(report["driver"]["inputs"][0]["type"], "Int16LSB");

    ASSERT_TRUE(writeWav(source, wavFormatFor(2, 48000, SampleKind::Int, 32), testFrames(1000, 2)));
    r = run({"playrec", "CLI Messages", source, path, "--allow-gaps", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    report = parsed(r);
    std::vector<std::string> kinds;
    for (const json& e : report["events"]) kinds.push_back(e["kind"]);
    EXPECT_EQ(kinds, (std::vector<std::string>{"latencies_changed", "overload", "resync_request",
                                                "sample_rate_changed"}));
    EXPECT_GT(report["events"][1]["seconds"].get<double>(), 0.0);
    EXPECT_EQ(report["driver"]["latencies"], json({{"input", 480}, {"output", 480}}));
    // Planned with the round trip read after the start (512); the driver's later figure (960) is
    // reported, and that the recording may miss the end of the response.
    EXPECT_EQ(report["recording"]["frames"], 1000 + 512 + 64);
    EXPECT_TRUE(contains(r.err, "warning: the driver's round trip grew to 960 frames during the take, after the "
                                "recording's length was planned with 512: its last 448 frames of response may be "
                                "missing")) << r.err;
}

// list, info, card, loopback and --version; a malformed command line still gives a report.
TEST_F(Json, EveryCommandReports) {
    json report = parsed(run({"list", "--json"}));
    bool listed = false;
    for (const json& d : report["drivers"]) listed = listed || d["name"] == "CLI Width2";
    EXPECT_TRUE(listed) << report;

    report = parsed(run({"info", "CLI Width3", "--json"}));
    EXPECT_EQ(report["driver"]["buffer_sizes"]["preferred"], 64);
    EXPECT_EQ(report["driver"]["outputs"][0]["type"], "Int24LSB");
    EXPECT_EQ(report["driver"]["inputs"][1]["bytes"], 3);
    EXPECT_EQ(report["driver"]["latencies"]["input"], 256);

    CliRun r = run({"card", "--json"});
    report = parsed(r);
    EXPECT_EQ(report["card"]["present"], false);

    r = run({"loopback", "CLI Stepped Loopback", "--out", "0", "--in", "0", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    report = parsed(r);
    EXPECT_EQ(report["round_trip"]["measured_frames"], 100);
    EXPECT_EQ(report["round_trip"]["reported_frames"], 512);
    EXPECT_EQ(report["round_trip"]["differs_by_frames"], -412);

    r = run({"--version", "--json"});
    report = parsed(r);
    EXPECT_EQ(report["library"]["bits"], int(sizeof(void*) * 8));
    EXPECT_TRUE(report["library"]["path"].get<std::string>().find("tonegate.dll") != std::string::npos);
    EXPECT_EQ(r.err.rfind("tonegate-cli ", 0), 0u) << r.err;

    r = run({"record", "CLI Width2", path, "--json"});
    report = parsed(r);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(report["messages"], json({"error: record needs --seconds"}));
}

// A name in the system's code page (here a file name with an e acute, as the command line hands
// it to a program that runs in that code page) is UTF-8 in the report. The byte that is not
// UTF-8 kept the report from being printed at all: the take ended in an abort, exit status 3.
TEST_F(Json, NamesInTheSystemCodePageAreUtf8) {
    char accented[8] = {};
    BOOL lossy = FALSE;
    const int bytes = WideCharToMultiByte(CP_ACP, 0, L"\u00e9", 1, accented, sizeof accented - 1, nullptr, &lossy);
    if (bytes != 1 || lossy) GTEST_SKIP() << "the system's code page holds no e acute in one byte";
    const std::string target = tempPath(name + "-" + accented);
    CliRun r = run({"record", "CLI Width2", target, "--seconds", "0.01", "--json"});
    std::remove(target.c_str());
    ASSERT_EQ(r.status, 0) << r.err;
    const json report = parsed(r);
    EXPECT_EQ(report["recording"]["file"], tempPath(name + "-\xC3\xA9"));
}

}  // namespace
