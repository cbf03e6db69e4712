// The accuracy table under wine, in each build: every case's device registered with
// tonegate-cli simdevice register (Clock=manual), measured with tonegate-cli measure --json in
// this process, through the real tonegate.dll and simdevice.dll as a COM server, the stepped
// clock advancing the device one period per poll; the figures read back from the JSON report
// must match the analytic truth.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "accuracy_cases.h"
#include "cli_run.h"

namespace {

using nlohmann::json;

double figure(const json& j, const char* key) {
    return j.contains(key) && j[key].is_number() ? j[key].get<double>() : analysis::kFloorDb;
}

// The figures of the report, as analysis::measure gave them to the tool.
analysis::Measurement fromReport(const json& doc) {
    analysis::Measurement m;
    m.plan.toneFrequency = doc["stimulus"]["toneFrequency"].get<double>();
    m.stimulusThdDb = figure(doc["stimulus"], "thdDb");
    if (doc["stimulus"]["imdFrequencies"].is_array()) {
        m.plan.imdLowFrequency = doc["stimulus"]["imdFrequencies"][0].get<double>();
        m.plan.imdHighFrequency = doc["stimulus"]["imdFrequencies"][1].get<double>();
    }
    const json& pairs = doc["pairs"];
    for (const json& j : pairs) {
        analysis::PairFigures f;
        f.signal = j["signal"].get<bool>();
        f.probeCorrelation = figure(j, "probeCorrelation");
        if (f.signal) {
            f.latencyFrames = j["latencyFrames"].get<int64_t>();
            f.gainDb = figure(j, "gainDb");
            f.thdDb = figure(j, "thdDb");
            f.thdnDb = figure(j, "thdnDb");
            for (const json& h : j["harmonicsDb"])
                f.harmonicsDb.push_back(h.is_number() ? h.get<double>() : analysis::kFloorDb);
            f.noiseDbfs = figure(j, "noiseDbfs");
            f.noiseADbfs = figure(j, "noiseADbfs");
            f.dynamicRangeDb = figure(j, "dynamicRangeDb");
            f.dynamicRangeADb = figure(j, "dynamicRangeADb");
            if (j["imdDb"].is_number()) f.imdDb = j["imdDb"].get<double>();
            for (const json& r : j["response"])
                f.response.push_back({r["frequency"].get<double>(), r["db"].get<double>()});
            const auto hertz = [&j](const char* key) -> std::optional<double> {
                if (!j[key].is_number()) return std::nullopt;
                return j[key].get<double>();
            };
            f.lowMinus05Hz = hertz("lowMinus05Hz");
            f.lowMinus3Hz = hertz("lowMinus3Hz");
            f.highMinus05Hz = hertz("highMinus05Hz");
            f.highMinus3Hz = hertz("highMinus3Hz");
            for (const json& q : pairs) {
                const std::string label = q["label"].get<std::string>();
                f.crosstalkDb.push_back(label == j["label"].get<std::string>()
                                            ? 0.0
                                            : figure(j["crosstalkDb"], label.c_str()));
            }
            f.dcOffset = figure(j, "dcOffset");
        }
        m.pairs.push_back(f);
    }
    return m;
}

class WineAccuracy : public testing::TestWithParam<accuracy::Case> {};

TEST_P(WineAccuracy, MeasuresTheAnalyticTruth) {
    const accuracy::Case& c = GetParam();
    const std::string name = std::string("Accuracy ") + c.name;
    const std::string pairs = std::to_string(accuracy::kPairs);
    std::vector<std::string> registration = {
        "simdevice",  "register",         name,
        "Clock=manual", "Outputs=" + pairs, "Inputs=" + pairs,
        "InputTypes=" + std::to_string(c.inputType), "BufferSizes=64,2048,256,-1"};
    for (const auto& [key, value] : c.settings) registration.push_back(key + "=" + value);
    const clitest::CliRun registered = clitest::run(registration);
    ASSERT_EQ(registered.status, 0) << registered.out << registered.err;

    const std::string report = clitest::tempPath(std::string("accuracy-") + c.name) + ".json";
    std::remove(report.c_str());
    char level[32], rate[32];
    std::snprintf(level, sizeof level, "%g", c.levelDbfs);
    std::snprintf(rate, sizeof rate, "%g", c.rate);
    const clitest::CliRun measured = clitest::run({"measure", name, "--pairs", "0:0,1:1,2:2",
                                                   "--level", level, "--rate", rate, "--json",
                                                   report});
    ASSERT_EQ(measured.status, 0) << measured.out << measured.err;
    std::ifstream file(report);
    ASSERT_TRUE(file.good()) << report;
    const json doc = json::parse(file);
    accuracy::checkFigures(c, fromReport(doc));
    file.close();
    std::remove(report.c_str());
    clitest::run({"simdevice", "unregister", name});
}

// An input driven past full scale (+6 dB at -1 dBFS) gives the figures of a clipped signal,
// and the tool says which input clipped; one whose tone touches full scale (0 dBFS) did not,
// nor one whose 20 Hz high-pass overshoots full scale by 0.2 dB as a 0 dBFS tone sets in (for
// 20 ms of the 100 ms in which it settles before its block).
TEST(WineMeasure, AnInputThatClipsIsNamed) {
    const std::string name = "Accuracy Clipping";
    const clitest::CliRun registered = clitest::run({"simdevice", "register", name, "Clock=manual",
                                                     "BufferSizes=64,2048,256,-1", "Gain=0,6", "HighPass=20:1,none"});
    ASSERT_EQ(registered.status, 0) << registered.out << registered.err;
    for (const char* level : {"-1", "0"}) {
        const clitest::CliRun r = clitest::run({"measure", name, "--pairs", "0:0,1:1", "--level", level});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_NE(r.out.find("note: input 1 clipped (held at full scale); the figures of pair 1:1"),
                  std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("note: input 0 clipped"), std::string::npos) << level << "\n" << r.out;
        // A 0 dBFS sine's positive peak, +1.0, is one step over an integer output's highest code.
        EXPECT_EQ(r.err.find("file"), std::string::npos) << r.err;
        if (std::string(level) == "0") {
            EXPECT_NE(r.err.find("the stimulus's samples reach or pass full scale"), std::string::npos) << r.err;
        }
    }
    clitest::run({"simdevice", "unregister", name});
}

// A driver named in the ANSI code page (Windows-1252 here: "é" is the byte E9) and with markup
// in its name: the JSON report (in a file, and on standard output) and the HTML report hold
// it in UTF-8, the HTML escaped; the file named after it keeps the ANSI name, less what a file
// name cannot hold.
TEST(WineMeasure, NamesInTheCodePageAreUtf8InTheReports) {
    const std::string name = "Accuracy Caf\xe9 <&>", utf8 = "Accuracy Caf\xc3\xa9 <&>";
    const clitest::CliRun registered =
        clitest::run({"simdevice", "register", name, "Clock=manual", "BufferSizes=64,2048,256,-1"});
    ASSERT_EQ(registered.status, 0) << registered.out << registered.err;
    const std::string stem = clitest::tempPath("accuracy-names");
    const std::string dir = stem.substr(0, stem.size() - 4);
    CreateDirectoryA(dir.c_str(), nullptr);
    const std::string named = dir + "\\Accuracy_Caf\xe9__&_.json", html = dir + "\\report.html";
    clitest::CliRun r = clitest::run({"measure", name, "--json", dir + "\\{serial}.json", "--report", html});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::ifstream file(named, std::ios::binary);
    ASSERT_TRUE(file.good()) << r.out;
    const json doc = json::parse(file);
    EXPECT_EQ(doc["name"], utf8);
    EXPECT_EQ(doc["driver"]["name"], utf8);
    file.close();
    std::ifstream page(html, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<h1>Measurement: Accuracy Caf\xc3\xa9 &lt;&amp;&gt;</h1>"), std::string::npos);
    EXPECT_EQ(text.find('\xe9'), std::string::npos);
    page.close();

    r = clitest::run({"measure", name, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json report = json::parse(r.out);
    EXPECT_EQ(report["measurement"]["driver"]["name"], utf8);
    const json list = json::parse(clitest::run({"list", "--json"}).out);
    bool listed = false;
    for (const json& driver : list["drivers"]) listed = listed || driver["name"] == utf8;
    EXPECT_TRUE(listed) << list;
    std::remove(named.c_str());
    std::remove(html.c_str());
    RemoveDirectoryA(dir.c_str());
    clitest::run({"simdevice", "unregister", name});
}

INSTANTIATE_TEST_SUITE_P(Cases, WineAccuracy, testing::ValuesIn(accuracy::cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
