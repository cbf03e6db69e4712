// The sections of the JSON report (--json, see context.h) that several commands share, in the
// schema that docs/usage.md describes. Levels are dBFS numbers (null for digital silence),
// times seconds from the start of the stream, positions frames.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "commands/context.h"
#include "driver/channels.h"
#include "stream/playback.h"
#include "stream/stream_loop.h"

namespace cli {

// The report's text, which names and paths bring in the system's code page, in UTF-8, as JSON
// has it: a byte that is not UTF-8 would stop the report from being printed at all.
void toUtf8(Report& report);

// A peak (full scale 1.0) in dBFS; null for 0.
Report dbfsValue(double peak);
Report dbfsValues(const std::vector<double>& peaks);

// Every channel of a direction, as info lists them.
Report channelsReport(const std::vector<Channel>& channels);

// The selected channels with their sample types.
Report selectionReport(const std::vector<Channel>& channels, const std::vector<int>& selected);

// report.driver: name, sample rate, period and the latencies as the driver reports them now.
void reportDriver(Context& ctx, const std::string& name);

// report.events: what the driver said during the stream, and report.stream: how it ended.
void reportStream(Context& ctx, const StreamResult& result);

// report.playback: the file, its frames, the chunk, peaks, clips, NaNs and gaps per channel.
void reportPlayer(Context& ctx, const std::string& file, const Player& player, const PlaybackPlan& plan,
                  uint64_t frames);

}  // namespace cli
