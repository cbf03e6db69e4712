// The call log (see call_log.h).
#include "stream/call_log.h"

#if TONEGATE_PROFILE == 32

#include <cinttypes>
#include <cstdio>

namespace tg {

void writeCallLog(const char* name, const BuffEntry* entries, int32_t count) {
    std::FILE* log = std::fopen("./dll.log", "a");
    if (!log) return;
    std::fprintf(log, "Call %s: len=%d\n", name, static_cast<int>(count));
    for (int32_t i = 0; i < count; ++i) {
        const BuffEntry& e = entries[i];
        // The whole pointer value: 32 bits in the 32-bit DLL, 64 in native test builds.
        std::fprintf(log, "index=%d\nbuffer=0x%" PRIxPTR "\nlen=%d\nport=%d\n\n",
                     static_cast<int>(i), reinterpret_cast<uintptr_t>(e.buffer),
                     static_cast<int>(e.len), static_cast<int>(e.port));
    }
    std::fflush(log);
    std::fclose(log);
}

}  // namespace tg

#endif
