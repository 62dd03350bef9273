#pragma once
// The process-wide cache of run digests and their sparklines, keyed by the run folder's path
// exactly as given. A folder does not change once the engine has finished it, so an entry stays
// until it is evicted, or until a look-up finds one of the folder's stamped files no longer of
// its stamped size (the entry then goes and the folder is read again); errors are never cached.
// The lock is held only for lookups, insertions or removals, never for a look at a file.
#include <QFuture>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/History/RunDigest.h"

namespace qm::kit {

class RunDigestCache {
public:
    RunDigestCache() = default;
    RunDigestCache(const RunDigestCache&) = delete;
    RunDigestCache& operator=(const RunDigestCache&) = delete;

    static RunDigestCache& shared();

    // What a completed read stored, while its folder's files keep their sizes; never reads a
    // file, never waits.
    std::optional<RunDigest> cached(const std::filesystem::path& folder) const;
    // The stored digest, or one read away from the calling thread and then stored; a failed read
    // stores nothing and carries the reader's RunFileError.
    QFuture<RunDigest> digest(const std::filesystem::path& folder);
    // Removes exactly these keys (digest and sparkline), under one taking of the lock.
    void evict(const std::vector<std::filesystem::path>& folders);

    // What is stored for each folder (null where nothing is, or its files changed size), under
    // one taking of the lock: the digests shared, not copied.
    std::vector<std::shared_ptr<const RunDigest>> cachedDigests(const std::vector<std::filesystem::path>& folders) const;
    // The stored digest, or one read now on the calling thread and stored. Blocks; throws the
    // reader's RunFileError.
    std::shared_ptr<const RunDigest> readDigest(const std::filesystem::path& folder);

    // The stored sparkline of `points` points for each folder (null where none is).
    std::vector<std::shared_ptr<const std::vector<double>>> cachedSparklines(const std::vector<std::filesystem::path>& folders,
                                                                             int points) const;
    // The stored sparkline, or "daily.csv" read now on the calling thread and stored. Blocks;
    // throws RunFileError.
    std::shared_ptr<const std::vector<double>> readSparkline(const std::filesystem::path& folder, int points);

private:
    struct Entry {
        std::shared_ptr<const RunDigest> digest;
        std::shared_ptr<const std::vector<double>> sparkline;
        int points = 0;
    };
    mutable std::mutex lock_;
    mutable std::unordered_map<std::string, Entry> entries_;  // a look-up drops a damaged folder's entry
};

}  // namespace qm::kit
