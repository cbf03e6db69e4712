// Every port of both tables back to empty, both flags clear and the retired copies freed: what
// a test leaves behind, so that the next one starts from the library's initial state.
#pragma once

#include "stream/capture_ports.h"
#include "stream/play_copy.h"
#include "stream/ports.h"

namespace tg::test {

inline void emptyAllPorts() {
    playbackRunning = 0;
    captureRunning = 0;
    for (int k = 0; k < kPortsPerDirection; ++k) {
        resetPlaybackPort(k);
        resetCapturePort(k);
    }
    freeRetiredCopies();
}

}  // namespace tg::test
