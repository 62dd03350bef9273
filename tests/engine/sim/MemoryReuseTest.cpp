#include <gtest/gtest.h>

#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/sim/MemoryReuse.h"

namespace qm::engine::sim {
namespace {

#if defined(__GLIBC__)
// `qlm run` relies on this instead of starting itself once more: the main heap must really take
// its room (whatever the process allocated before), and keep it once the blocks are freed.
TEST(MemoryReuse, TheMainHeapGrowsAtOnceForALargeRun) {
    ASSERT_TRUE(growMainHeapForLargePages());
    EXPECT_GE(mallinfo2().arena, size_t{1000} << 20);
}
#endif

}  // namespace
}  // namespace qm::engine::sim
