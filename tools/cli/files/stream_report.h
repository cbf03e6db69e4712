// What the commands say about a stream beside their own results: a source file cut short,
// the gaps and clipped samples of a playback, and how a stream that did not end normally
// ended, with the exit status that goes with it.
#pragma once

#include <string>

#include "files/wav_file.h"
#include "stream/playback.h"
#include "stream/stream_loop.h"

namespace cli {

// Exit statuses beside 0 (done), 1 (failed) and 2 (a malformed command line).
constexpr int kExitInterrupted = 130;  // Ctrl+C, as a shell reports it

// A warning when the file holds fewer frames than its header announces.
void warnIfCutShort(Context& ctx, const std::string& path, const WavReader& file);

// Warnings for the gaps where playback ran dry and for samples clipped in conversion.
void reportPlayback(Context& ctx, const Player& player, const PlaybackPlan& plan);

// 0 for a stream that ran to its end; otherwise says how `what` ended (unless a failure was
// reported already) and returns 1, or kExitInterrupted.
int exitStatus(Context& ctx, const StreamResult& result, const std::string& what);

}  // namespace cli
