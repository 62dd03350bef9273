#pragma once
// The engine's comparisons of run pairs, kept for the whole application (GUI thread only): keyed by
// the ordered pair of run folders, at most 17 answers; storing into a full cache empties it first.
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

#include "core/results/RunChanges.h"

namespace qm::kit {

class CompareCache {
public:
    using Key = std::pair<std::filesystem::path, std::filesystem::path>;  // from, to
    static CompareCache& shared();

    std::optional<core::RunChanges> find(const Key& key) const;
    void store(const Key& key, core::RunChanges changes);
    size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    std::map<Key, core::RunChanges> entries_;
};

}  // namespace qm::kit
