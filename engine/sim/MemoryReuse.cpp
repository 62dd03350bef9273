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
        // Blocks up to 64 MiB come from the heap and stay there, up to 512 MiB of freed memory stays
        // with the process, and growing the heap takes 64 MiB at a time, instead of the allocator's
        // adaptive limits that hand columns back between the groups of a run or a study's trials.
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 512 << 20);
        mallopt(M_TOP_PAD, 64 << 20);
    });
#endif
}

}  // namespace qm::engine::sim
