#include "files/json_report.h"

#include <cmath>

#include "driver/sample_format.h"
#include "files/system_text.h"

namespace cli {

void toUtf8(Report& report) {
    if (report.is_string()) {
        report = utf8FromSystem(report.get<std::string>());
    } else if (report.is_array()) {
        for (Report& value : report) toUtf8(value);
    } else if (report.is_object()) {
        Report out = Report::object();  // the keys too
        for (auto it = report.begin(); it != report.end(); ++it) {
            Report value = it.value();
            toUtf8(value);
            out[utf8FromSystem(it.key())] = std::move(value);
        }
        report = std::move(out);
    }
}

Report dbfsValue(double peak) {
    if (!(peak > 0)) return nullptr;
    return std::round(200 * std::log10(peak)) / 10 + 0.0;  // to 0.1 dB, as the text says it; no -0
}

Report dbfsValues(const std::vector<double>& peaks) {
    Report values = Report::array();
    for (double p : peaks) values.push_back(dbfsValue(p));
    return values;
}

Report channelsReport(const std::vector<Channel>& channels) {
    Report list = Report::array();
    for (const Channel& c : channels) {
        Report one = {{"channel", c.index}};
        if (c.result != 0) {
            one["error"] = c.result;
        } else {
            one["name"] = c.name;
            one["group"] = c.group;
            one["type"] = sampleTypeName(c.type);
            one["bytes"] = c.format ? Report(c.format->bytes) : Report(nullptr);
            one["active"] = c.active;
        }
        list.push_back(one);
    }
    return list;
}

Report selectionReport(const std::vector<Channel>& channels, const std::vector<int>& selected) {
    Report list = Report::array();
    for (int k : selected) {
        const Channel& c = channels[size_t(k)];
        list.push_back({{"channel", k}, {"name", c.name}, {"type", sampleTypeName(c.type)}});
    }
    return list;
}

void reportDriver(Context& ctx, const std::string& name) {
    const TonegateApi& api = ctx.api;
    Report& d = ctx.report["driver"];
    d["name"] = name;
    d["sample_rate"] = api.GetCurrentSampleRate();
    d["period_frames"] = api.GetBufferSizePreferred();
    d["latencies"] = {{"input", api.GetInputLatency()}, {"output", api.GetOutputLatency()}};
}

void reportStream(Context& ctx, const StreamResult& result) {
    static const char* const kEnds[] = {"done", "failed", "interrupted", "reset"};
    ctx.report["stream"] = {{"end", kEnds[int(result.end)]},
                            {"seconds", result.seconds},
                            {"switch_count_before_start", result.startedBefore},
                            {"switch_count_after_start", result.startedAfter}};
    Report events = Report::array();
    for (const StreamEvent& e : result.events)
        events.push_back({{"seconds", e.seconds}, {"kind", e.kind}, {"text", e.text}});
    ctx.report["events"] = events;
}

void reportPlayer(Context& ctx, const std::string& file, const Player& player, const PlaybackPlan& plan,
                  uint64_t frames) {
    Report gaps = Report::array();
    for (uint64_t g : player.gaps()) gaps.push_back({{"frame", g}, {"seconds", double(g) / plan.rate}});
    ctx.report["playback"] = {{"file", file},
                              {"frames", frames},
                              {"chunk_frames", plan.chunkFrames},
                              {"outputs", plan.ports},
                              {"peaks_dbfs", dbfsValues(player.sourcePeaks())},
                              {"clipped", player.clipped()},
                              {"nans", player.nans()},
                              {"gaps", gaps}};
}

}  // namespace cli
