// Resetting the whole simulated machine.
#include "platform/sim/machine.h"

namespace tg::sim {
void resetFaults();
void resetHeap();
void resetRegistry();
void resetCom();
void resetUsb();

void reset() {
    resetFaults();
    resetHeap();
    resetRegistry();
    resetCom();
    resetUsb();
}
}  // namespace tg::sim
