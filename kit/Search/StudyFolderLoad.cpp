/*
 * Reads study folders on a Qt worker thread and hands back each result, or the exception that
 * stopped it, through a future. The loaders that take only a folder share one template and differ
 * in the reader they pass. The loader that also takes run folders chains a benchmark naming step
 * onto the read, inside the same task.
 */
#include "kit/Search/StudyFolderLoad.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrent>

#include "kit/Run/BenchmarkLookup.h"

namespace qm::kit {

namespace {

template <class T, class Read>
QFuture<T> loadStudyOffThread(const std::filesystem::path& folder, Read read) {
    // Folder and reader are captured by copy because the task can outlive the caller's arguments.
    return QtConcurrent::run([folder, read](QPromise<T>& promise) {
        try {
            promise.addResult(read(folder));
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

}  // namespace

QFuture<core::StudyFolder> loadStudyFolder(const std::filesystem::path& folder) {
    return loadStudyOffThread<core::StudyFolder>(folder, &core::StudyFolder::read);
}

QFuture<core::StudyFolder> loadStudyFolder(const std::filesystem::path& folder, std::vector<std::filesystem::path> runs) {
    return QtConcurrent::run([folder, runs = std::move(runs)](QPromise<core::StudyFolder>& promise) {
        try {
            // Naming happens here, not in the caller, so the lookup over the run folders also
            // stays off the calling thread.
            promise.addResult(nameStudyBenchmark(core::StudyFolder::read(folder), runs));
        } catch (...) {
            promise.setException(std::current_exception());
        }
    });
}

core::StudyFolder nameStudyBenchmark(core::StudyFolder study, const std::vector<std::filesystem::path>& runs) {
    const core::SearchFolder* search = study.search();
    // Each test guards the next: no search, no reality check, or a ticker already there all return
    // the study as it came.
    if (!search || !search->luck.realityCheck || search->luck.realityCheck->benchmark.ticker) return study;
    const auto id = search->luck.realityCheck->benchmark.id;
    const auto found = BenchmarkLookup::recordedNow(id, runs, search->settings.end);
    if (!found || found->ticker.empty()) return study;
    // The search is reachable only through a const pointer, so a copy takes the ticker and becomes
    // the new study.
    core::SearchFolder named = *search;
    named.luck.realityCheck->benchmark.ticker = found->ticker;
    return core::StudyFolder(std::move(named));
}

QFuture<core::SearchFolder> loadSearchFolder(const std::filesystem::path& folder) {
    return loadStudyOffThread<core::SearchFolder>(folder, &core::SearchFolder::read);
}

QFuture<core::WalkForwardFolder> loadWalkForwardFolder(const std::filesystem::path& folder) {
    return loadStudyOffThread<core::WalkForwardFolder>(folder, &core::WalkForwardFolder::read);
}

}  // namespace qm::kit
