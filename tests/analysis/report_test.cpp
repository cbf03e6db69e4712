// The reports of a real measurement: the JSON's keys and values, the HTML's parts and its
// independence from anything outside the file.
#include "analysis/report_html.h"
#include "analysis/report_json.h"

#include <gtest/gtest.h>

#include "test_device.h"

using namespace analysis;

namespace {

struct SampleRun {
    Plan plan = makePlan({48000, -1, 2});
    Measurement m;
    RunInfo info;
    Limits limits;
    LimitsResult checked;
    SampleRun() {
        TestPair noisy;
        noisy.noiseRms = 1e-5;
        m = measure(plan, runTestDevice(plan, {noisy, noisy}));
        info.name = "SN 0042 <test>";
        info.toolVersion = "1.2.3";
        info.driver = "Tonegate Loopback";
        info.rate = 48000;
        info.bufferFrames = 256;
        info.pairs = {{0, 0}, {3, 1}};
        info.card = CardInfo{"Maker", "Card", "0042", "1.00"};
        std::string error;
        parseLimits(R"({"all": {"thdDb": {"max": -100}}, "pairs": {"3:1": {"thdDb": {"max": -200}}}})", limits, error);
        checked = checkLimits(m, pairLabels(info), limits);
    }
};

TEST(Report, JsonCarriesTheRunAndEveryFigure) {
    const SampleRun run;
    const nlohmann::json j = reportJson(run.m, run.info, &run.checked);
    EXPECT_EQ(j["format"], "tonegate-measurement");
    EXPECT_EQ(j["tool"]["version"], "1.2.3");
    EXPECT_EQ(j["driver"]["bufferFrames"], 256);
    EXPECT_EQ(j["card"]["serial"], "0042");
    EXPECT_EQ(j["settings"]["pairs"][1]["output"], 3);
    EXPECT_EQ(j["pairs"][1]["label"], "3:1");
    EXPECT_EQ(j["pairs"].size(), 2u);
    for (const std::string& name : figureNames())
        EXPECT_TRUE(name == "crosstalkDb" || j["pairs"][0].contains(name)) << name;
    EXPECT_TRUE(j["pairs"][0]["crosstalkDb"].contains("3:1"));
    EXPECT_FALSE(j["pairs"][0]["crosstalkDb"].contains("0:0"));
    EXPECT_TRUE(j["pairs"][0]["lowMinus3Hz"].is_null());
    EXPECT_EQ(j["passed"], false);  // pair 3:1 cannot be under -200 dB
    EXPECT_EQ(j["limits"]["checks"].size(), 2u);
    EXPECT_EQ(j["limits"]["checks"][0]["passed"], true);
    EXPECT_EQ(j["stimulus"]["segments"][0]["kind"], "silence");
    EXPECT_TRUE(j["stimulus"]["segments"][0]["levelDbfs"].is_null());  // -inf
    const nlohmann::json without = reportJson(run.m, run.info, nullptr);
    EXPECT_TRUE(without["passed"].is_null());
    EXPECT_TRUE(without["limits"].is_null());
}

TEST(Report, HtmlIsOnePageWithEveryPlotAndNothingFetched) {
    const SampleRun run;
    const std::string html = reportHtml(run.m, run.info, &run.checked);
    auto count = [&html](const std::string& s) {
        size_t n = 0;
        for (size_t at = html.find(s); at != std::string::npos; at = html.find(s, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("class=\"plot plot-response\""), 2u);
    EXPECT_EQ(count("class=\"plot plot-spectrum\""), 2u);
    EXPECT_EQ(count("class=\"plot plot-noise\""), 2u);
    EXPECT_EQ(count("class=\"plot plot-crosstalk\""), 1u);
    EXPECT_EQ(count(">H2<"), 0u);  // noise only: no harmonic stands out to be marked
    EXPECT_NE(html.find("@media print"), std::string::npos);
    EXPECT_NE(html.find("SN 0042 &lt;test&gt;"), std::string::npos);
    EXPECT_NE(html.find("FAILED"), std::string::npos);
    // Self-contained: the only URL is the SVG namespace.
    EXPECT_EQ(count("http"), count("http://www.w3.org/2000/svg"));
    EXPECT_EQ(count("<script"), 0u);
    EXPECT_EQ(count("<link"), 0u);
}

// Odd runs: a nearly ideal digital loopback (spectra of zeros, figures near the -300 dB floor),
// one pair whose input stays silent, and names that are markup.
TEST(Report, OddRunsGiveSanePlotsAndNoNonNumbers) {
    const Plan plan = makePlan({48000, -1, 3});
    TestPair dead, faint;
    dead.gain = 0;
    faint.a3 = 1e-11;  // harmonics far under the plot's bottom, and far over the zeros around them
    const Measurement m = measure(plan, runTestDevice(plan, {faint, dead, faint}));
    ASSERT_FALSE(m.pairs[1].signal);
    RunInfo info;
    info.name = info.driver = "A&B <\"Card\">";
    info.pairs = {{0, 0}, {1, 1}, {2, 2}};
    Limits limits;
    std::string error;
    ASSERT_TRUE(parseLimits(R"({"all": {"crosstalkDb": {"max": -90}, "highMinus3Hz": {"min": 20000}}})", limits, error));
    const LimitsResult checked = checkLimits(m, pairLabels(info), limits);
    const std::string html = reportHtml(m, info, &checked);
    const std::string json = reportJson(m, info, &checked).dump();
    for (const char* bad : {"nan", "NaN", "inf", "Infinity"}) {
        EXPECT_EQ(html.find(bad), std::string::npos) << bad;
        EXPECT_EQ(json.find(bad), std::string::npos) << bad;
    }
    // Nothing that the plots cannot show is marked at their bottom.
    for (int h = 2; h <= 10; ++h) EXPECT_EQ(html.find(">H" + std::to_string(h) + "<"), std::string::npos) << h;
    EXPECT_NE(html.find("No signal came back"), std::string::npos);
    EXPECT_EQ(html.find("<\"Card\">"), std::string::npos);
    EXPECT_NE(html.find("A&amp;B &lt;&quot;Card&quot;&gt;"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(json)["driver"]["name"], info.driver);

    // A card's texts hold what its descriptor holds, control characters included.
    info.card = CardInfo{"Kelvor\r\n<script>", "Kvcard\x01", "SN\x1b[2J\x7f", "1.00"};
    const std::string page = reportHtml(m, info, nullptr);
    EXPECT_NE(page.find("Kelvor  &lt;script&gt; Kvcard&#xFFFD;, release 1.00"), std::string::npos);
    EXPECT_NE(page.find("SN&#xFFFD;[2J&#xFFFD;"), std::string::npos);
    for (char c = 1; c < 0x20; ++c)
        if (c != '\n') {
            EXPECT_EQ(page.find(c), std::string::npos) << int(c);
        }
    EXPECT_EQ(page.find('\x7f'), std::string::npos);
}

}  // namespace
