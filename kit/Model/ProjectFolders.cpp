// Run and study lookups by folder name, and the folders read off the GUI thread and kept.
#include "kit/Model/ProjectFolders.h"

#include <QPromise>
#include <QtConcurrent>
#include <algorithm>
#include <filesystem>

#include "kit/Model/Project.h"
#include "kit/Results/RunAnalysis.h"
#include "kit/Run/PreviewState.h"
#include "kit/Search/StudyFolderLoad.h"
#include "kit/Model/SidebarItem.h"

namespace qm::kit {

namespace fs = std::filesystem;

// Finds runs and studies by folder name and loads their folders on request. A run's folder is read
// on a worker thread, then a continuation caches it and answers the caller. Three maps share the
// folder name as key: the cache, the stamp of last use that decides what is dropped first, and a
// count of forgets that tells a running read its folder has changed. Code that changes or moves a
// run's folder must therefore call `forgetRunFolder`. Studies have a simpler cache without stamps
// or counts.
ProjectFolders::ProjectFolders(const Reads& reads, QObject* parent)
    : ObservedModel(parent), runs_(reads.runs), searches_(reads.searches), previews_(reads.previews) {}

std::optional<RunEntry> ProjectFolders::runEntry(const std::string& folderName) const {
    for (const auto& r : runs_)
        if (sameText(r.id(), folderName)) return r;
    // Listed runs come first; the latest preview is only a fallback, and it may not have an entry
    // yet.
    const auto& latest = previews_.latest();
    if (latest && latest->entry && sameText(latest->entry->id(), folderName)) return latest->entry;
    return std::nullopt;
}

std::optional<SearchEntry> ProjectFolders::searchEntry(const std::string& folderName) const {
    for (const auto& s : searches_)
        if (sameText(s.id(), folderName)) return s;
    return std::nullopt;
}

bool ProjectFolders::isPreview(const RunEntry& run) const {
    const auto& latest = previews_.latest();
    return latest && latest->entry && sameText(latest->entry->id(), run.id());
}

// Counts from the end of the list among the script's runs: of three, the first listed is number 3
// and the last is 1. A run that is not listed keeps index 0 and so gets the first one's number, or
// 0 when the script has no runs.
int64_t ProjectFolders::runNumber(const RunEntry& run) const {
    std::vector<const RunEntry*> same;
    for (const auto& r : runs_)
        if (r.script == run.script) same.push_back(&r);
    int64_t index = 0;
    for (size_t i = 0; i < same.size(); ++i)
        if (*same[i] == run) {
            index = static_cast<int64_t>(i);
            break;
        }
    return static_cast<int64_t>(same.size()) - index;
}

std::optional<RunEntry> ProjectFolders::previousRun(const RunEntry& run) const {
    // A preview's predecessor is simply the first listed run of its script; it is not searched for
    // by its own place in the list.
    if (isPreview(run)) {
        for (const auto& r : runs_)
            if (r.script == run.script) return r;
        return std::nullopt;
    }
    return Project::previousRun(run, runs_);
}

QFuture<std::shared_ptr<const core::RunFolder>> ProjectFolders::runFolder(const RunEntry& run) {
    using Result = std::shared_ptr<const core::RunFolder>;
    const std::string key = run.id();
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> answer = promise->future();
    if (auto it = runFolderCache_.find(key); it != runFolderCache_.end()) {
        // A hit renews the stamp, so folders in use are dropped last.
        runFolderUsed_[key] = ++runFolderUses_;
        promise->addResult(it->second);
        promise->finish();
        return answer;
    }
    // Copied for the worker thread, which may still be reading after the caller's entry is gone.
    const fs::path url = run.url;
    QFuture<Result> read = QtConcurrent::run([url]() -> Result {
        return std::make_shared<const core::RunFolder>(readRunFolder(url));
    });
    // Remembers the count as the read begins. If it is 2 now and `forgetRunFolder` raises it to 3
    // before the read ends, the caller still gets the folder but the cache does not.
    const uint64_t forgets = runFolderChanges(key);
    whenDone(read, [this, promise, key, forgets](QFuture<Result> done) {
        try {
            // Does not block, as the read has ended; it rethrows the read's error, which is passed
            // on to the caller. Nothing is cached then, so the next call reads again.
            done.waitForFinished();
            Result folder = done.result();
            // The folder changed (or moved) while it was read: what was read is not kept.
            if (runFolderChanges(key) == forgets) {
                keepRunFolder(key, folder);
                notify("runFolderCache");
            }
            promise->addResult(folder);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return answer;
}

void ProjectFolders::keepRunFolder(const std::string& key, std::shared_ptr<const core::RunFolder> folder) {
    runFolderCache_[key] = std::move(folder);
    // Stamps only grow, so the smallest belongs to the folder unused for longest.
    runFolderUsed_[key] = ++runFolderUses_;
    // Stamps of folders dropped elsewhere (a run trashed, a folder changed) go with them.
    for (auto it = runFolderUsed_.begin(); it != runFolderUsed_.end();)
        it = runFolderCache_.count(it->first) ? std::next(it) : runFolderUsed_.erase(it);
    // With stamps 4, 7 and 9 the folder stamped 4 goes first. Dropping it only releases the
    // cache's share: callers that hold the pointer keep their folder.
    while (runFolderCache_.size() > runFolderCacheSize) {
        auto oldest = std::min_element(runFolderUsed_.begin(), runFolderUsed_.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
        runFolderCache_.erase(oldest->first);
        runFolderUsed_.erase(oldest);
    }
}

std::shared_ptr<const core::RunFolder> ProjectFolders::loadedRunFolder(const std::string& folderName) const {
    // Only looks: it starts no read and renews no stamp, and null means the folder is not cached
    // now.
    auto it = runFolderCache_.find(folderName);
    return it == runFolderCache_.end() ? nullptr : it->second;
}

QFuture<core::StudyFolder> ProjectFolders::study(const SearchEntry& entry) {
    const std::string key = entry.id();
    auto promise = std::make_shared<QPromise<core::StudyFolder>>();
    promise->start();
    QFuture<core::StudyFolder> answer = promise->future();
    if (auto it = studyCache_.find(key); it != studyCache_.end()) {
        promise->addResult(it->second);
        promise->finish();
        return answer;
    }
    // A search made before the engine named its benchmark takes the name the project's runs record.
    std::vector<fs::path> runFolders;
    for (const auto& r : runs_) runFolders.push_back(r.url);
    whenDone(loadStudyFolder(entry.url, std::move(runFolders)), [this, promise, key](QFuture<core::StudyFolder> done) {
        try {
            done.waitForFinished();
            core::StudyFolder folder = done.result();
            // Stored before the answer takes the folder by move below. When two loads of one study
            // overlap, the later one to finish replaces the entry.
            studyCache_.insert_or_assign(key, folder);
            notify("studyCache");
            promise->addResult(std::move(folder));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return answer;
}

uint64_t ProjectFolders::runFolderChanges(const std::string& folderName) const {
    auto it = runFolderForgets_.find(folderName);
    return it == runFolderForgets_.end() ? uint64_t(0) : it->second;
}

void ProjectFolders::forgetRunFolder(const std::string& folderName) {
    // Raised even when nothing is cached, because a read may be under way whose result must not be
    // kept. Observers are told only when a cached folder was really dropped.
    ++runFolderForgets_[folderName];
    if (runFolderCache_.erase(folderName)) notify("runFolderCache");
}

}  // namespace qm::kit
