#include "kit/Search/StudyFolderLoad.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrent>

namespace qm::kit {

namespace {

template <class T, class Read>
QFuture<T> loadStudyOffThread(const std::filesystem::path& folder, Read read) {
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

QFuture<core::SearchFolder> loadSearchFolder(const std::filesystem::path& folder) {
    return loadStudyOffThread<core::SearchFolder>(folder, &core::SearchFolder::read);
}

QFuture<core::WalkForwardFolder> loadWalkForwardFolder(const std::filesystem::path& folder) {
    return loadStudyOffThread<core::WalkForwardFolder>(folder, &core::WalkForwardFolder::read);
}

}  // namespace qm::kit
