#pragma once
// A project window's run library: the project's runs that a library folder holds, the runs the
// Runs pane lists under its search, showing one run there, and removing runs or moving them to
// the Trash with an undo that puts them back with their marks and baselines.
#include <QObject>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/History/LibraryFolder.h"
#include "kit/History/RunDeletion.h"
#include "kit/History/RunDigest.h"
#include "kit/History/RunLibrary.h"
#include "kit/History/RunsViewState.h"
#include "kit/Model/Observed.h"
#include "kit/Model/ProjectFile.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/SidebarItem.h"
#include "kit/Run/ActiveRun.h"

namespace qm::kit {

class ProjectRuns : public ObservedModel {
    Q_OBJECT
public:
    // What the library reads of the project, as it is at each call.
    struct Reads {
        const ProjectFile& file;
        const std::vector<RunEntry>& runs;
        const std::set<std::string>& portfolioRunIDs;
        const std::optional<SidebarItem>& selection;
        const std::optional<ActiveRun>& activeRun;
        // Moves an item to the desktop's Trash and answers where it went; throws the reason.
        // Unset: runs cannot be moved to the Trash.
        const std::function<std::filesystem::path(const std::filesystem::path&)>& moveToTrash;
        // Shows an error's sentence in an alert; unset: nothing is shown.
        const std::function<void(const std::string&)>& showAlert;
    };
    // What it asks of the project.
    struct Asks {
        std::function<void(std::optional<SidebarItem>)> setSelection;
        // Lists the runs anew from the project's folder, with their marks.
        std::function<void()> reloadRuns;
        // The run's number among its script's runs, as the windows name it.
        std::function<int64_t(const RunEntry&)> runNumber;
        // Saves and assigns the project file; throws the write error.
        std::function<void(const ProjectFile&)> writeProjectFile;
        // Registers an undo action (with a notice when a message is given).
        std::function<void(const std::string& actionName, const std::optional<std::string>& notice,
                           std::function<void()> undo)>
            registerUndo;
        // How many renames of scripts and portfolios were made so far while the window is open.
        std::function<size_t()> renameCount;
        // The name the script (or portfolio) called `owner` has after the renames made from the
        // `since`-th on.
        std::function<std::string(const std::string& owner, bool portfolio, size_t since)> renamedOwner;
    };

    // `view` (the Runs pane's state and the runs' marks) outlives the library.
    ProjectRuns(RunsViewState& view, const Reads& reads, Asks asks, QObject* parent = nullptr);

    // The project's runs that a library folder holds, in the project's order.
    std::vector<RunEntry> runs(const LibraryFolder& folder) const;
    // The runs the Runs pane lists: the runs view's folder under its search.
    std::vector<RunEntry> libraryRuns(const std::map<std::string, RunDigest>& digests) const;
    // Shows one run in the run history, clearing a search that would hide it.
    void revealInLibrary(const std::string& name);
    // Removes these runs through the remover (stopping a job that writes into one first), drops
    // their marks, reloads the runs and repairs the selection; throws RunDeletion::Failure.
    void deleteRuns(const std::set<std::string>& names, const RunDeletion::Remover& remover);
    // Moves these runs to the Trash with an undo that puts them back with their marks and
    // baselines; throws RunDeletion::Failure.
    void trashRuns(const std::set<std::string>& names);

    // The runs picked in the Runs pane's table.
    QM_OBSERVED(std::set<std::string>, selectedRunIDs, setSelectedRunIDs);

public:
    // Picks these runs (a comparison's two), announcing it even when they are picked already.
    void pickRuns(std::set<std::string> names) {
        selectedRunIDs_ = std::move(names);
        notify("selectedRunIDs");
    }
    // Keeps picked only the runs among `listed`, announcing it either way.
    void keepPicked(const std::set<std::string>& listed);

private:
    struct MovedRun {
        std::filesystem::path from, to;
        std::string owner;  // the script or portfolio whose run it was when it went to the Trash
        bool portfolio = false;
    };
    void putBackRuns(const std::map<std::string, MovedRun>& moved, const std::map<std::string, RunLibrary::Marks>& marks,
                     const std::map<std::string, std::string>& baselines, size_t renamesBefore);

    RunsViewState& view_;
    const ProjectFile& file_;
    const std::vector<RunEntry>& runs_;
    const std::set<std::string>& portfolioRunIDs_;
    const std::optional<SidebarItem>& selection_;
    const std::optional<ActiveRun>& activeRun_;
    const std::function<std::filesystem::path(const std::filesystem::path&)>& moveToTrash;
    const std::function<void(const std::string&)>& showAlert;
    const Asks asks_;
};

}  // namespace qm::kit
