/*
 * Keeps run digests and sparklines in memory behind one mutex and goes to the folder only for what
 * is not there. digest() hands a miss to a worker thread that calls readDigest(), and every
 * look-up of a digest goes through cachedDigests(), which drops an entry whose files changed size.
 * The sparkline lives in the same entry and goes with it, but its own look-ups check only the
 * number of points.
 */
#include "kit/History/RunDigestCache.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrent>

#include "kit/History/RunFolderCheck.h"
#include "kit/History/RunSparkline.h"

namespace qm::kit {

namespace {

// A stored digest still stands for its folder while every stamped file has its stamped size: a
// file cut or removed since the digest was read makes the folder be read again (and fail).
bool stillWhole(const RunDigest& digest) {
    try {
        RunFolderCheck::checkSizes(digest.url, digest.manifest);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

RunDigestCache& RunDigestCache::shared() {
    static RunDigestCache cache;
    return cache;
}

std::optional<RunDigest> RunDigestCache::cached(const std::filesystem::path& folder) const {
    auto hit = cachedDigests({folder}).front();
    if (!hit) return std::nullopt;
    return *hit;
}

QFuture<RunDigest> RunDigestCache::digest(const std::filesystem::path& folder) {
    if (auto hit = cached(folder)) return QtFuture::makeReadyFuture(std::move(*hit));
    // The task keeps a bare `this`, so the cache has to outlive every read it started.
    return QtConcurrent::run([this, folder](QPromise<RunDigest>& promise) {
        try {
            // readDigest() looks the folder up again, so a digest stored while this task waited
            // for a thread is used instead of a second read.
            promise.addResult(*readDigest(folder));
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

void RunDigestCache::evict(const std::vector<std::filesystem::path>& folders) {
    std::lock_guard guard(lock_);
    for (const auto& f : folders) entries_.erase(f.native());
}

std::vector<std::shared_ptr<const RunDigest>> RunDigestCache::cachedDigests(const std::vector<std::filesystem::path>& folders) const {
    std::vector<std::shared_ptr<const RunDigest>> out(folders.size());
    {
        std::lock_guard guard(lock_);
        for (size_t i = 0; i < folders.size(); ++i)
            if (auto it = entries_.find(folders[i].native()); it != entries_.end()) out[i] = it->second.digest;
    }
    // Looked at outside the lock; a damaged folder's entry goes, unless a newer read replaced it.
    std::vector<std::pair<std::string, std::shared_ptr<const RunDigest>>> stale;
    for (size_t i = 0; i < folders.size(); ++i)
        if (out[i] && !stillWhole(*out[i])) {
            // The list keeps the old digest alive, so no newer digest can get its address and be
            // taken for it in the pointer comparison below.
            stale.emplace_back(folders[i].native(), std::move(out[i]));
            out[i].reset();
        }
    if (!stale.empty()) {
        std::lock_guard guard(lock_);
        for (const auto& [key, digest] : stale)
            if (auto it = entries_.find(key); it != entries_.end() && it->second.digest == digest) entries_.erase(it);
    }
    return out;
}

std::shared_ptr<const RunDigest> RunDigestCache::readDigest(const std::filesystem::path& folder) {
    if (auto hit = cachedDigests({folder}).front()) return hit;
    auto d = std::make_shared<const RunDigest>(RunDigest::read(folder));
    std::lock_guard guard(lock_);
    // Sets only the digest: a sparkline already stored for the folder stays. Two threads may both
    // have read it; the later one's digest is kept.
    entries_[folder.native()].digest = d;
    return d;
}

std::vector<std::shared_ptr<const std::vector<double>>> RunDigestCache::cachedSparklines(
    const std::vector<std::filesystem::path>& folders, int points) const {
    std::vector<std::shared_ptr<const std::vector<double>>> out(folders.size());
    std::lock_guard guard(lock_);
    for (size_t i = 0; i < folders.size(); ++i)
        if (auto it = entries_.find(folders[i].native()); it != entries_.end() && it->second.points == points)
            out[i] = it->second.sparkline;
    return out;
}

std::shared_ptr<const std::vector<double>> RunDigestCache::readSparkline(const std::filesystem::path& folder, int points) {
    {
        std::lock_guard guard(lock_);
        if (auto it = entries_.find(folder.native()); it != entries_.end() && it->second.sparkline && it->second.points == points)
            return it->second.sparkline;
    }
    auto line = std::make_shared<const std::vector<double>>(RunSparkline::read(folder, points));
    std::lock_guard guard(lock_);
    // One sparkline per folder: after a read of 80 points, one of 40 stored earlier is gone and a
    // look-up for 40 finds nothing.
    Entry& e = entries_[folder.native()];
    e.sparkline = line;
    e.points = points;
    return line;
}

}  // namespace qm::kit
