#pragma once
// The window's cache of runs it has shown: each run folder read whole with its analysis, by folder
// path, the most recently used kept first. Showing a run again, or on another tab, reads no folder.
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>

#include "core/run/RunFolder.h"
#include "kit/Results/RunAnalysis.h"

namespace qm::kit {

class ResultsCache {
public:
    struct Entry {
        core::RunFolder folder;
        RunAnalysis analysis;
    };
    // How many times a run folder has changed on disk (a check wrote into it); an entry read at
    // another count is stale, whichever run was on screen when the folder changed.
    using Changes = std::function<uint64_t(const std::filesystem::path&)>;
    explicit ResultsCache(size_t capacity = 8) : capacity_(capacity) {}

    void followChanges(Changes changes) { changes_ = std::move(changes); }
    // The folder's count of changes now; 0 when the cache follows none.
    uint64_t changes(const std::filesystem::path& folder) const { return changes_ ? changes_(folder) : 0; }
    // The entry of the folder as it is on disk now: one read before the folder changed is dropped.
    std::shared_ptr<const Entry> find(const std::filesystem::path& folder);
    // `readAt` is the folder's count of changes when its read began (now when not given).
    void store(const std::filesystem::path& folder, std::shared_ptr<const Entry> entry,
               std::optional<uint64_t> readAt = std::nullopt);
    // A run folder that changed on disk (a check wrote into it) is read again next time.
    void forget(const std::filesystem::path& folder);
    size_t size() const { return entries_.size(); }

private:
    struct Kept {
        std::filesystem::path folder;
        std::shared_ptr<const Entry> entry;
        uint64_t readAt = 0;
    };
    size_t capacity_;
    Changes changes_;
    std::list<Kept> entries_;
};

}  // namespace qm::kit
