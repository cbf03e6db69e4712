// The capture half of the buffer switch: append an input half to its port (crossing into the
// port's queued buffer when the current one fills), then move the ports on.
#pragma once

#include "stream/switch_snapshot.h"

namespace tg {

void takeInput(SwitchSnapshot& s, int port, const unsigned char* half, int64_t halfSpan);
void advanceCapture(SwitchSnapshot& s);

}  // namespace tg
