#include <gtest/gtest.h>

#include <map>

#include "kit/Results/ResultsCache.h"

using namespace qm::kit;

namespace {

namespace fs = std::filesystem;

std::shared_ptr<const ResultsCache::Entry> anEntry() { return std::make_shared<ResultsCache::Entry>(); }

}  // namespace

// A run folder that changes on disk while another is shown (a check wrote into it) is read again
// when shown, and a read begun before the change is not kept.
TEST(ResultsCache, AnEntryReadBeforeItsFolderChangedIsNotServed) {
    std::map<fs::path, uint64_t> changes;
    ResultsCache cache;
    cache.followChanges([&](const fs::path& f) { return changes[f]; });
    const fs::path a = "/p/runs/a", b = "/p/runs/b";
    cache.store(a, anEntry());
    cache.store(b, anEntry());
    ASSERT_NE(cache.find(a), nullptr);

    ++changes[a];
    EXPECT_EQ(cache.find(a), nullptr) << "a changed since it was read";
    EXPECT_NE(cache.find(b), nullptr) << "b did not change";
    EXPECT_EQ(cache.size(), 1u);

    // Read began at the old count, finished after the change: not kept.
    cache.store(a, anEntry(), changes[a] - 1);
    EXPECT_EQ(cache.find(a), nullptr);
    // Read at the current count: kept.
    cache.store(a, anEntry(), changes[a]);
    EXPECT_NE(cache.find(a), nullptr);
}
