// The buffer switch with 64 outputs and 64 inputs of 256 frames, every port playing and
// capturing, against its floor of copying and clearing the same bytes on the same memory
// (shared_stream.h): every period of the stream, and on their own the three periods that do
// more than copy: the first after a hand-over, the one in which a pending copy takes over, and
// the one in which every copy ends (each against the floor of that same period).
#include <benchmark/benchmark.h>

#include "shared_stream.h"

namespace {

using bench::SharedStream;

void BufferSwitch64x64(benchmark::State& state) {
    SharedStream& s = SharedStream::claimed();
    for (auto _ : state) state.SetIterationTime(s.timedSwitch() * 1e-9);
    state.SetBytesProcessed(state.iterations() * 2 * bench::kChannels * bench::kSpan);
}

void CopyAndClearFloor64x64(benchmark::State& state) {
    SharedStream& s = SharedStream::claimed();
    for (auto _ : state) state.SetIterationTime(s.timedFloor() * 1e-9);
    state.SetBytesProcessed(state.iterations() * 2 * bench::kChannels * bench::kSpan);
}

// Runs the stream's switch untimed up to `period` of its cycle, then times that period: the
// switch, or the floor on the same memory in the same state.
void timePeriod(benchmark::State& state, int period, bool floor) {
    SharedStream& s = SharedStream::claimed();
    for (auto _ : state) {
        while (s.period() != period) s.timedSwitch();
        state.SetIterationTime((floor ? s.timedFloorInPlace() : s.timedSwitch()) * 1e-9);
    }
}

// The first period after every port was handed a copy and a capture buffer.
void SwitchAfterHandOver64x64(benchmark::State& state) { timePeriod(state, 0, false); }
void FloorAfterHandOver64x64(benchmark::State& state) { timePeriod(state, 0, true); }
// The period in which the current copy runs out and the pending one takes over.
void SwitchWithTakeOver64x64(benchmark::State& state) {
    timePeriod(state, SharedStream::kTakeOver, false);
}
void FloorWithTakeOver64x64(benchmark::State& state) {
    timePeriod(state, SharedStream::kTakeOver, true);
}
// The period in which every copy and every capture buffer ends.
void SwitchWhereCopiesEnd64x64(benchmark::State& state) {
    timePeriod(state, SharedStream::kEnd, false);
}
void FloorWhereCopiesEnd64x64(benchmark::State& state) {
    timePeriod(state, SharedStream::kEnd, true);
}

BENCHMARK(BufferSwitch64x64)->UseManualTime();
BENCHMARK(CopyAndClearFloor64x64)->UseManualTime();
// One sample a cycle of the stream: a fixed count, or the run would take minutes.
BENCHMARK(SwitchAfterHandOver64x64)->UseManualTime()->Iterations(16);
BENCHMARK(FloorAfterHandOver64x64)->UseManualTime()->Iterations(16);
BENCHMARK(SwitchWithTakeOver64x64)->UseManualTime()->Iterations(16);
BENCHMARK(FloorWithTakeOver64x64)->UseManualTime()->Iterations(16);
BENCHMARK(SwitchWhereCopiesEnd64x64)->UseManualTime()->Iterations(16);
BENCHMARK(FloorWhereCopiesEnd64x64)->UseManualTime()->Iterations(16);

}  // namespace
