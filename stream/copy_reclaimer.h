// The reclaimer: a thread of the library's own, at low priority, that takes the copies the
// buffer switch retired into the pool (copy_pool.h) or frees them, and frees pooled blocks that
// no hand-over took in time. It runs while a stream is prepared: Prepare starts it, a Finish
// that ends the stream stops it (and frees what is left), so it never outlives the state it
// works on. Where it cannot start, a hand-over or a stop frees the retired copies itself.
#pragma once

namespace tg {

// How often the reclaimer looks at the retired copies.
constexpr unsigned kReclaimMilliseconds = 2;

void startReclaimer();  // a running one goes on
void stopReclaimer();   // waits until it has ended
bool reclaimerRunning();

// One pass of the reclaimer's work, on the caller's thread (what the thread does every tick).
void reclaimRetiredCopies();

// Held for the length of a pass: a caller that frees everything waits for the pass in progress.
class ReclaimPass {
public:
    ReclaimPass();
    ~ReclaimPass();
    ReclaimPass(const ReclaimPass&) = delete;
    ReclaimPass& operator=(const ReclaimPass&) = delete;
};

}  // namespace tg
