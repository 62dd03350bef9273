#pragma once
// Study folders read away from the GUI thread. The reader's own RunFileError travels through the
// future unchanged, so the caller catches it from `result()`.
#include <QFuture>
#include <filesystem>

#include "core/study/StudyFolder.h"

namespace qm::kit {

// Either kind of study, chosen by its manifest's "kind".
QFuture<core::StudyFolder> loadStudyFolder(const std::filesystem::path& folder);
QFuture<core::SearchFolder> loadSearchFolder(const std::filesystem::path& folder);
QFuture<core::WalkForwardFolder> loadWalkForwardFolder(const std::filesystem::path& folder);

}  // namespace qm::kit
