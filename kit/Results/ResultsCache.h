#pragma once
// The window's cache of runs it has shown: each run folder read whole with its analysis, by folder
// path, the most recently used kept first. Showing a run again, or on another tab, reads no folder.
#include <filesystem>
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
    explicit ResultsCache(size_t capacity = 8) : capacity_(capacity) {}

    std::shared_ptr<const Entry> find(const std::filesystem::path& folder);
    void store(const std::filesystem::path& folder, std::shared_ptr<const Entry> entry);
    // A run folder that changed on disk (a check wrote into it) is read again next time.
    void forget(const std::filesystem::path& folder);
    size_t size() const { return entries_.size(); }

private:
    size_t capacity_;
    std::list<std::pair<std::filesystem::path, std::shared_ptr<const Entry>>> entries_;
};

}  // namespace qm::kit
