#include "engine/sim/MemoryReuse.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qm::engine::sim {

void keepFreedMemory() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        // Up to 256 MiB of freed memory stays with the process; growing the heap takes 64 MiB at a time.
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_TOP_PAD, 64 << 20);
    });
#endif
}

}  // namespace qm::engine::sim
