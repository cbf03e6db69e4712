// The capture half of the buffer switch: append an input half to its port (crossing into the
// port's queued buffer when the current one fills), then move the ports on.
#pragma once

#include "stream/switch_snapshot.h"

namespace tg {

// The buffer the input of this period goes to: null for a port that has none or that the
// application is taking back. Loaded once per port and call, after the switch's entry.
unsigned char* captureTarget(int port);
void takeInput(SwitchSnapshot& s, int port, const unsigned char* half, int64_t halfSpan);
void advanceCapture(SwitchSnapshot& s);

}  // namespace tg
