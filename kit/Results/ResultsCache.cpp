#include "kit/Results/ResultsCache.h"

namespace qm::kit {

std::shared_ptr<const ResultsCache::Entry> ResultsCache::find(const std::filesystem::path& folder) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->first == folder) {
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().second;
        }
    return nullptr;
}

void ResultsCache::store(const std::filesystem::path& folder, std::shared_ptr<const Entry> entry) {
    forget(folder);
    entries_.emplace_front(folder, std::move(entry));
    while (entries_.size() > capacity_) entries_.pop_back();
}

void ResultsCache::forget(const std::filesystem::path& folder) {
    entries_.remove_if([&](const auto& e) { return e.first == folder; });
}

}  // namespace qm::kit
