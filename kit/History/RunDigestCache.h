#pragma once
// The process-wide cache of run digests, keyed by the run folder's path exactly as given. A folder
// does not change once the engine has finished it, so an entry stays until it is evicted; errors
// are never cached. The lock is held only for a lookup, insertion or removal.
#include <QFuture>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "kit/History/RunDigest.h"

namespace qm::kit {

class RunDigestCache {
public:
    RunDigestCache() = default;
    RunDigestCache(const RunDigestCache&) = delete;
    RunDigestCache& operator=(const RunDigestCache&) = delete;

    static RunDigestCache& shared();

    // What a completed read stored; never reads, never waits.
    std::optional<RunDigest> cached(const std::filesystem::path& folder) const;
    // The stored digest, or one read away from the calling thread and then stored; a failed read
    // stores nothing and carries the reader's RunFileError.
    QFuture<RunDigest> digest(const std::filesystem::path& folder);
    // Removes exactly these keys, under one taking of the lock.
    void evict(const std::vector<std::filesystem::path>& folders);

private:
    mutable std::mutex lock_;
    std::map<std::filesystem::path, RunDigest> entries_;
};

}  // namespace qm::kit
