#include <gtest/gtest.h>

#include <cstddef>

#include <unistd.h>

#include "engine/sim/MemoryReuse.h"

namespace qm::engine::sim {
namespace {

#if defined(__GLIBC__)
// `qlm run` relies on this instead of starting itself once more: the main heap must really grow.
TEST(MemoryReuse, TheMainHeapGrowsAtOnceForALargeRun) {
    char* const before = static_cast<char*>(::sbrk(0));
    ASSERT_TRUE(growMainHeapForLargePages());
    EXPECT_GE(static_cast<char*>(::sbrk(0)) - before, std::ptrdiff_t{1000} << 20);
}
#endif

}  // namespace
}  // namespace qm::engine::sim
