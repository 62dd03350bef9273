#include "kit/History/RunDigestCache.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrent>

namespace qm::kit {

RunDigestCache& RunDigestCache::shared() {
    static RunDigestCache cache;
    return cache;
}

std::optional<RunDigest> RunDigestCache::cached(const std::filesystem::path& folder) const {
    std::lock_guard guard(lock_);
    auto it = entries_.find(folder);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

QFuture<RunDigest> RunDigestCache::digest(const std::filesystem::path& folder) {
    if (auto hit = cached(folder)) return QtFuture::makeReadyFuture(std::move(*hit));
    return QtConcurrent::run([this, folder](QPromise<RunDigest>& promise) {
        try {
            RunDigest d = RunDigest::read(folder);
            {
                std::lock_guard guard(lock_);
                entries_.insert_or_assign(folder, d);
            }
            promise.addResult(std::move(d));
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

void RunDigestCache::evict(const std::vector<std::filesystem::path>& folders) {
    std::lock_guard guard(lock_);
    for (const auto& f : folders) entries_.erase(f);
}

}  // namespace qm::kit
