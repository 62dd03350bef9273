#pragma once
// A project window's run and study folders as the views read them: the listed run or study of a
// folder name, a run's number among its script's runs and the run before it, and the folders
// themselves, read off the GUI thread once and kept for the few runs used last. Notifies
// changed("runFolderCache") when a run folder is kept or forgotten, changed("studyCache") when a
// study folder is kept and changed("runFolderReloads") when a shown run's folder was written into.
#include <QFuture>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/run/RunFolder.h"
#include "core/study/StudyFolder.h"
#include "kit/Model/Observed.h"
#include "kit/Model/RunEntry.h"

namespace qm::kit {

class PreviewState;

class ProjectFolders : public ObservedModel {
    Q_OBJECT
public:
    // What the folders read of the project: its runs and studies as listed, and the latest
    // preview, as they are at each call.
    struct Reads {
        const std::vector<RunEntry>& runs;
        const std::vector<SearchEntry>& searches;
        const PreviewState& previews;
    };
    explicit ProjectFolders(const Reads& reads, QObject* parent = nullptr);

    // The listed run of that folder, else the latest preview's when it is that folder.
    std::optional<RunEntry> runEntry(const std::string& folderName) const;
    // The listed search or walk-forward of that folder, under the script (or portfolio) that owns it
    // now: a study of a renamed script is the renamed one's.
    std::optional<SearchEntry> searchEntry(const std::string& folderName) const;
    bool isPreview(const RunEntry& run) const;
    // The run's number among its script's runs: their count for the first listed, 1 for the last.
    int64_t runNumber(const RunEntry& run) const;
    // The run before it of the same script; for a preview, the script's newest run.
    std::optional<RunEntry> previousRun(const RunEntry& run) const;

    // Reads the run folder off the GUI thread, once; the reader's error is thrown unchanged.
    QFuture<std::shared_ptr<const core::RunFolder>> runFolder(const RunEntry& run);
    std::shared_ptr<const core::RunFolder> loadedRunFolder(const std::string& folderName) const;
    // Reads a search or walk-forward folder off the GUI thread, once; errors are thrown unchanged.
    QFuture<core::StudyFolder> study(const SearchEntry& entry);
    const std::map<std::string, core::StudyFolder>& studyCache() const { return studyCache_; }
    void forgetRunFolder(const std::string& folderName);
    // How many times that run folder has been forgotten (a check wrote into it, it moved): what was
    // read of it at an earlier count is out of date.
    uint64_t runFolderChanges(const std::string& folderName) const;

    // The caches themselves, for the listing that drops the folders of runs and studies no longer
    // listed (it announces what it dropped).
    std::map<std::string, std::shared_ptr<const core::RunFolder>>& runFolderCache() { return runFolderCache_; }
    std::map<std::string, core::StudyFolder>& studyCache() { return studyCache_; }

    // How many run folders are kept read.
    static constexpr size_t runFolderCacheSize = 8;

    // Counts the run folders written into while shown (a check's figures added): the views showing
    // the run read its folder again as it changes.
    QM_OBSERVED(int64_t, runFolderReloads, setRunFolderReloads) = 0;

private:
    void keepRunFolder(const std::string& key, std::shared_ptr<const core::RunFolder> folder);

    const std::vector<RunEntry>& runs_;
    const std::vector<SearchEntry>& searches_;
    const PreviewState& previews_;
    // The run folders read whole, for the few runs used last (each can hold megabytes of fills and
    // days): every run shown would otherwise stay in memory as long as the window.
    std::map<std::string, std::shared_ptr<const core::RunFolder>> runFolderCache_;
    std::map<std::string, uint64_t> runFolderUsed_;  // when each cached folder was last asked for
    uint64_t runFolderUses_ = 0;
    std::map<std::string, core::StudyFolder> studyCache_;
    // Per run folder name: how often its cached folder was forgotten, so that a reading begun
    // before it was forgotten answers its caller but never fills the cache.
    std::map<std::string, uint64_t> runFolderForgets_;
};

}  // namespace qm::kit
