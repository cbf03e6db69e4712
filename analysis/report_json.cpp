/*
 * Turns a measurement into one JSON document holding the run, the stimulus, a result per pair and
 * the limit checks. reportJson takes the labels from the run, lets pairJson build each pair's
 * figures and then adds what depends on the run: channels, label and the latency beyond the
 * reported one. Absent optional values are mostly written as null instead of being left out, but a
 * pair without signal has its figures omitted. The objects keep their keys sorted, so the order of
 * the assignments does not show in the output.
 */
#include "analysis/report_json.h"

#include <cmath>

namespace analysis {
namespace {

using nlohmann::json;

// Infinite and missing figures become null.
json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }
// An optional that holds an infinity also ends as null, so a reader cannot tell it from a missing
// figure.
json number(const std::optional<double>& v) { return v ? number(*v) : json(nullptr); }

// These strings go into the document, so renaming one changes what readers of the format see. The
// switch has no default, which lets a compiler warn when a new kind is not handled; the final
// return serves only values outside the enumeration.
const char* kindName(SegmentKind kind) {
    switch (kind) {
    case SegmentKind::LatencyProbe: return "latencyProbe";
    case SegmentKind::Silence: return "silence";
    case SegmentKind::Distortion: return "distortion";
    case SegmentKind::LevelStep: return "levelStep";
    case SegmentKind::Noise: return "noise";
    case SegmentKind::Imd: return "imd";
    case SegmentKind::Crosstalk: return "crosstalk";
    case SegmentKind::Response: return "response";
    }
    return "";
}

// A bound that is not set has no key, in contrast to the nulls used for figures: a lower bound of
// -3 alone gives {"min": -3}, and no bounds give an empty object.
json limitJson(const Limit& l) {
    json j = json::object();
    if (l.min) j["min"] = *l.min;
    if (l.max) j["max"] = *l.max;
    return j;
}

}  // namespace

json pairJson(const PairFigures& f, const std::vector<std::string>& labels, size_t index) {
    json j;
    j["signal"] = f.signal;
    j["probeCorrelation"] = f.probeCorrelation;
    // Without a signal the object ends here with just the flag and the correlation, so readers
    // must test "signal" before looking for any figure.
    if (!f.signal) return j;
    j["latencyFrames"] = f.latencyFrames;
    j["latencyMs"] = f.latencyMs;
    j["gainDb"] = f.gainDb;
    j["toneLevelDbfs"] = number(f.toneLevelDbfs);
    j["thdDb"] = f.thdDb;
    j["thdnDb"] = f.thdnDb;
    j["harmonicsDb"] = f.harmonicsDb;
    // Starting from an explicit array keeps an empty sweep as []; a default json value would be
    // written as null.
    json sweep = json::array();
    for (const SweepPoint& s : f.sweep) sweep.push_back({{"levelDbfs", s.levelDbfs}, {"thdDb", s.thdDb}, {"thdnDb", s.thdnDb}});
    j["sweep"] = sweep;
    j["noiseDbfs"] = f.noiseDbfs;
    j["noiseADbfs"] = f.noiseADbfs;
    j["dynamicRangeDb"] = f.dynamicRangeDb;
    j["dynamicRangeADb"] = f.dynamicRangeADb;
    j["imdDb"] = number(f.imdDb);
    json response = json::array();
    for (const ResponsePoint& r : f.response) response.push_back({{"frequency", r.frequency}, {"db", r.db}});
    j["response"] = response;
    j["responseMinDb"] = f.responseMinDb;
    j["responseMaxDb"] = f.responseMaxDb;
    j["lowMinus05Hz"] = number(f.lowMinus05Hz);
    j["lowMinus3Hz"] = number(f.lowMinus3Hz);
    j["highMinus05Hz"] = number(f.highMinus05Hz);
    j["highMinus3Hz"] = number(f.highMinus3Hz);
    json crosstalk = json::object();
    // Keys are the labels of the driven pairs, and the pair's own entry is skipped: for pairs 1:1
    // and 2:2, index 0 yields only "2:2". The second bound guards the label lookup when fewer
    // labels than results exist.
    for (size_t q = 0; q < f.crosstalkDb.size() && q < labels.size(); ++q)
        if (q != index) crosstalk[labels[q]] = number(f.crosstalkDb[q]);
    j["crosstalkDb"] = crosstalk;
    // A list of one entry can hold only the pair itself, so there is no worst value to give.
    j["worstCrosstalkDb"] = f.crosstalkDb.size() > 1 ? number(f.worstCrosstalkDb) : json(nullptr);
    j["dcOffset"] = f.dcOffset;
    return j;
}

json reportJson(const Measurement& m, const RunInfo& run, const LimitsResult* limits) {
    const std::vector<std::string> labels = pairLabels(run);
    json doc;
    doc["format"] = "tonegate-measurement";
    doc["formatVersion"] = kReportFormatVersion;
    doc["name"] = run.name;
    doc["started"] = run.startedUtc;
    doc["tool"] = {{"name", run.toolName}, {"version", run.toolVersion}};
    doc["library"] = {{"path", run.libraryPath},
                      {"version", run.libraryVersion ? json(*run.libraryVersion) : json(nullptr)}};
    doc["driver"] = {{"name", run.driver},
                     {"rate", run.rate},
                     {"bufferFrames", run.bufferFrames},
                     {"inputLatencyFrames", run.inputLatencyFrames},
                     {"outputLatencyFrames", run.outputLatencyFrames}};
    if (run.card)
        doc["card"] = {{"manufacturer", run.card->manufacturer}, {"product", run.card->product},
                       {"serial", run.card->serial}, {"release", run.card->release}};
    else
        doc["card"] = nullptr;

    json pairs = json::array();
    for (const ChannelPair& p : run.pairs) pairs.push_back({{"output", p.output}, {"input", p.input}});
    const Plan& plan = m.plan;
    doc["settings"] = {{"pairs", pairs},
                       {"rate", plan.settings.rate},
                       {"levelDbfs", plan.settings.levelDbfs},
                       {"streamFrames", plan.frames},
                       {"streamSeconds", planSeconds(plan)},
                       {"limitsFile", run.limitsFile.empty() ? json(nullptr) : json(run.limitsFile)}};

    json segments = json::array();
    // Frequency 0 marks a segment without one single tone, such as silence or the multitone, and
    // becomes null so that it is not read as 0 Hz.
    for (const Segment& s : plan.segments)
        segments.push_back({{"kind", kindName(s.kind)}, {"startFrame", s.start}, {"settleFrames", s.settle},
                            {"blockFrames", s.block}, {"levelDbfs", number(s.levelDbfs)},
                            {"frequency", s.frequency > 0 ? json(s.frequency) : json(nullptr)}});
    // The intermodulation frequencies are null when the plan has none, which it shows by a high
    // frequency of 0.
    doc["stimulus"] = {{"toneFrequency", plan.toneFrequency},
                       {"thdDb", m.stimulusThdDb},
                       {"thdnDb", m.stimulusThdnDb},
                       {"sweepLevelsDbfs", plan.sweepLevelsDbfs},
                       {"crosstalkFrequencies", plan.crosstalkFrequencies},
                       {"imdFrequencies", plan.imdHighFrequency > 0
                                              ? json::array({plan.imdLowFrequency, plan.imdHighFrequency})
                                              : json(nullptr)},
                       {"responseFrequencies", plan.responseFrequencies},
                       {"segments", segments}};
    doc["reportedLatencyFrames"] = m.reportedLatencyFrames ? json(*m.reportedLatencyFrames) : json(nullptr);

    json results = json::array();
    for (size_t p = 0; p < m.pairs.size(); ++p) {
        json j = pairJson(m.pairs[p], labels, p);
        // labels has one entry per run pair, so this one test covers both lookups. A result beyond
        // the run's list keeps its figures but has no channels or label.
        if (p < run.pairs.size()) {
            j["output"] = run.pairs[p].output;
            j["input"] = run.pairs[p].input;
            j["label"] = labels[p];
        }
        // Measured less reported round trip: 600 frames against 512 gives 88. It needs both
        // numbers, and the measured one exists only with a signal; otherwise the key is absent.
        if (m.reportedLatencyFrames && m.pairs[p].signal)
            j["latencyOverReportedFrames"] = m.pairs[p].latencyFrames - *m.reportedLatencyFrames;
        results.push_back(j);
    }
    doc["pairs"] = results;

    // Without limits both "limits" and "passed" are null, which keeps "not judged" distinct from a
    // false verdict. With limits the verdict is written twice, inside "limits" and at the top
    // level.
    if (limits) {
        json checks = json::array();
        // A check for a pair that has no label is still listed, under its bare index.
        for (const Check& c : limits->checks)
            checks.push_back({{"pair", c.pair < labels.size() ? labels[c.pair] : std::to_string(c.pair)},
                              {"figure", c.figure},
                              {"value", number(c.value)},
                              {"limit", limitJson(c.limit)},
                              {"passed", c.passed}});
        doc["limits"] = {{"passed", limits->passed}, {"checks", checks}};
        doc["passed"] = limits->passed;
    } else {
        doc["limits"] = nullptr;
        doc["passed"] = nullptr;
    }
    return doc;
}

}  // namespace analysis
