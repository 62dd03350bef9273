#pragma once
// Study folders read away from the GUI thread. The reader's own RunFileError travels through the
// future unchanged, so the caller catches it from `result()`.
#include <QFuture>
#include <filesystem>
#include <vector>

#include "core/study/StudyFolder.h"

namespace qm::kit {

// Either kind of study, chosen by its manifest's "kind".
QFuture<core::StudyFolder> loadStudyFolder(const std::filesystem::path& folder);
// The same; a search written before its reality check named the benchmark gets the ticker the
// first readable run folder among `runs` records for that security.
QFuture<core::StudyFolder> loadStudyFolder(const std::filesystem::path& folder, std::vector<std::filesystem::path> runs);
// A search whose reality check has an unnamed benchmark, named from `runs` (see above); any other
// study unchanged.
core::StudyFolder nameStudyBenchmark(core::StudyFolder study, const std::vector<std::filesystem::path>& runs);
QFuture<core::SearchFolder> loadSearchFolder(const std::filesystem::path& folder);
QFuture<core::WalkForwardFolder> loadWalkForwardFolder(const std::filesystem::path& folder);

}  // namespace qm::kit
