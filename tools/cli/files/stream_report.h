// What the commands say about a stream beside their own results: a source file cut short or
// without a length in its header, the gaps and clipped samples of a playback, how a stream
// that did not end normally ended, and whether a take that ran to its end is damaged, with the
// exit status that goes with it.
#pragma once

#include <string>

#include "commands/exit_status.h"
#include "files/wav_file.h"
#include "stream/playback.h"
#include "stream/stream_loop.h"

namespace cli {

// A warning when the file holds fewer frames than its header announces; a note when its header
// gives no length.
void warnIfCutShort(Context& ctx, const std::string& path, const WavReader& file);

// Warnings for the gaps where playback ran dry and for samples clipped in conversion, in what
// was played ("the file", "the stimulus").
void reportPlayback(Context& ctx, const Player& player, const PlaybackPlan& plan,
                    const std::string& played = "the file");

// 0 for a stream that ran to its end; otherwise says how `what` ended (unless a failure was
// reported already) and returns 1, or kExitInterrupted.
int exitStatus(Context& ctx, const StreamResult& result, const std::string& what);

// What damaged a take that ran to its end.
struct TakeDamage {
    size_t gaps = 0;         // where playback ran dry
    int64_t lostFrames = 0;  // capture frames that stand as silence
    int overloads = 0, resyncs = 0, restarts = 0, rateChanges = 0;

    TakeDamage(const StreamResult& result, size_t gaps, int64_t lostFrames)
        : gaps(gaps), lostFrames(lostFrames), overloads(result.overloads), resyncs(result.resyncs),
          restarts(result.restarts), rateChanges(result.rateChanges) {}
    bool any() const { return gaps || lostFrames || overloads || resyncs || restarts || rateChanges; }
};

// For a take that ran to its end: 0 when it is clean or the damage is accepted (--allow-gaps),
// otherwise says what damaged it and returns kExitDamaged.
int takeStatus(Context& ctx, const TakeDamage& damage, bool allowGaps);

}  // namespace cli
