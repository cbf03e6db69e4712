#include "files/stream_report.h"

#include "files/figures.h"

namespace cli {

void warnIfCutShort(Context& ctx, const std::string& path, const WavReader& file) {
    if (file.sizeLeftOpen())
        ctx.err << "note: the header of " << path << " gives no length (as a program writing to a pipe leaves it): "
                << "its " << file.totalFrames() << " frames up to the end of the file are used\n";
    if (file.declaredFrames() <= file.totalFrames()) return;
    ctx.err << "warning: " << path << " is shorter than its header says: it holds "
            << file.totalFrames() << " of " << file.declaredFrames()
            << " frames (the file was cut short); those are used\n";
}

void reportPlayback(Context& ctx, const Player& player, const PlaybackPlan& plan, const std::string& played) {
    const std::vector<uint64_t>& gaps = player.gaps();
    if (!gaps.empty()) {
        ctx.err << "warning: playback ran dry " << gaps.size() << (gaps.size() == 1 ? " time" : " times")
                << " and went on, so the output has gaps; at";
        const size_t shown = gaps.size() < 10 ? gaps.size() : 10;
        for (size_t i = 0; i < shown; ++i)
            ctx.err << (i ? ", " : " ") << secondsText(double(gaps[i]) / plan.rate);
        ctx.err << (gaps.size() > shown ? ", ..." : "") << " s of " << played
                << " (a longer --chunk, or a less busy machine, avoids them)\n";
    }
    for (size_t c = 0; c < plan.ports.size(); ++c) {
        if (player.clipped()[c] == 0) continue;
        ctx.err << "warning: " << player.clipped()[c] << " samples clipped in the conversion to output "
                << plan.ports[c] << " (" << plan.formats[c].name
                << "): " << played << "'s samples reach or pass full scale\n";
    }
    for (size_t c = 0; c < plan.ports.size(); ++c) {
        if (player.nans()[c] == 0) continue;
        ctx.err << "warning: " << player.nans()[c] << " NaN samples became 0 in the conversion to output "
                << plan.ports[c] << " (" << plan.formats[c].name << ")\n";
    }
}

int exitStatus(Context& ctx, const StreamResult& result, const std::string& what) {
    switch (result.end) {
        case StreamEnd::Done:
            return 0;
        case StreamEnd::Interrupted:
            ctx.err << "interrupted: " << what << " stopped at " << secondsText(result.seconds) << " s\n";
            return kExitInterrupted;
        case StreamEnd::Reset:
            ctx.err << "error: the driver asked for a reset at " << secondsText(result.seconds) << " s; "
                    << what << " stopped there (--restart-on-reset goes on after a reset)\n";
            return kExitFailed;
        case StreamEnd::Failed:
            break;
    }
    return kExitFailed;
}

int takeStatus(Context& ctx, const TakeDamage& damage, bool allowGaps) {
    if (!damage.any()) return kExitDone;
    std::string what;
    const auto add = [&what](int64_t n, const char* one, const char* many) {
        if (n > 0) what += (what.empty() ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? one : many);
    };
    add(int64_t(damage.gaps), "gap", "gaps");
    add(damage.lostFrames, "lost frame", "lost frames");
    add(damage.overloads, "driver overload", "driver overloads");
    add(damage.resyncs, "resync request", "resync requests");
    add(damage.rateChanges, "sample rate change", "sample rate changes");
    add(damage.restarts, "restart after a reset", "restarts after a reset");
    if (allowGaps) {
        ctx.err << "note: the take is damaged (" << what << "), accepted by --allow-gaps\n";
        return kExitDone;
    }
    ctx.err << "damaged take: " << what << "; exit status " << kExitDamaged
            << " (--allow-gaps accepts a damaged take)\n";
    return kExitDamaged;
}

}  // namespace cli
