/*
 * Keeps entries in a list ordered by use: find moves a hit to the front, and store adds there and
 * evicts from the back.
 */
#include "kit/Results/ResultsCache.h"

namespace qm::kit {

std::shared_ptr<const ResultsCache::Entry> ResultsCache::find(const std::filesystem::path& folder) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->folder == folder) {
            if (it->readAt != changes(folder)) {
                entries_.erase(it);
                return nullptr;
            }
            // splice relinks the node without copying it, so the entry just found becomes the last
            // to be evicted.
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().entry;
        }
    return nullptr;
}

void ResultsCache::store(const std::filesystem::path& folder, std::shared_ptr<const Entry> entry,
                         std::optional<uint64_t> readAt) {
    // Runs before the staleness test, so even a refused store removes the folder's old entry, and
    // no folder is held twice.
    forget(folder);
    const uint64_t at = readAt.value_or(changes(folder));
    // Read before the folder changed: kept by no one.
    if (at != changes(folder)) return;
    entries_.push_front(Kept{folder, std::move(entry), at});
    while (entries_.size() > capacity_) entries_.pop_back();
}

void ResultsCache::forget(const std::filesystem::path& folder) {
    entries_.remove_if([&](const Kept& e) { return e.folder == folder; });
}

}  // namespace qm::kit
