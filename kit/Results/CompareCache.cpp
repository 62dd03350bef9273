/*
 * Keeps finished comparisons in one map for the process and hands out copies, so a later clear
 * leaves a caller's result intact.
 */
#include "kit/Results/CompareCache.h"

namespace qm::kit {

CompareCache& CompareCache::shared() {
    static CompareCache cache;
    return cache;
}

std::optional<core::RunChanges> CompareCache::find(const Key& key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

void CompareCache::store(const Key& key, core::RunChanges changes) {
    // Tested before the insert: a 17th entry still goes in beside 16, and the next store empties
    // the map even when its key is already there.
    if (entries_.size() > 16) entries_.clear();
    entries_[key] = std::move(changes);
}

}  // namespace qm::kit
