#include "host/host_state.h"

namespace tg {
HostState hostState{};
}
