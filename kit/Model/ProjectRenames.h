#pragma once
// What a project window keeps of a script or portfolio follows it when it is renamed here, moved
// by another program or put back: the runs and studies it owns, its results choice and baseline,
// the places that named it, its check and the run panel's memory of it, its preview and its
// tries. The renames and moves made while the window is open are kept in order, so that what was
// recorded before one (an undo, a run in the Trash) finds its script or portfolio where it is now.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/Model/PortfolioFile.h"
#include "kit/Model/ProjectFile.h"
#include "kit/Model/ProjectPlace.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Model/SidebarItem.h"

namespace qm::kit {

class ProjectPreviews;
class RunPanelMemory;
class RunsViewState;

class ProjectRenames {
public:
    // What the part reads of the project: its file, lists and state as they are at each call,
    // and the window's state objects whose own setters it calls.
    struct Reads {
        const ProjectFile& file;
        const std::vector<ScriptFile>& scripts;
        const std::vector<PortfolioFile>& portfolios;
        const std::vector<RunEntry>& runs;
        const std::vector<SearchEntry>& searches;
        const std::set<std::string>& portfolioRunIDs;
        const std::map<std::string, ResultsItem>& chosenResults;
        const std::vector<SidebarItem>& visited;
        const std::optional<SidebarItem>& lastProjectSelection;
        const std::optional<SidebarItem>& selection;
        RunPanelMemory& runPanel;
        RunsViewState& runsView;
        ProjectPreviews& previews;
    };
    // What it asks of the project.
    struct Asks {
        // Saves and assigns the project file unless it is the one held; throws the write error.
        std::function<void(const ProjectFile&)> saveIfChanged;
        std::function<void()> reloadRuns;
        std::function<void()> reloadSearches;
        std::function<void(std::map<std::string, ResultsItem>)> setChosenResults;
        // The folder name of the run kept as `owner`'s baseline, listed or not; none without one.
        std::function<std::optional<std::string>(const std::string& owner)> baselineOf;
        // The run `folderName` becomes `to`'s baseline and `from` keeps none, in one change of
        // the runs library.
        std::function<void(const std::string& from, const std::string& to, const std::string& folderName)> passBaseline;
        // Rewrites every place of Back and Forward.
        std::function<void(const std::function<ProjectPlace(const ProjectPlace&)>&)> rewritePlaces;
        std::function<void(std::vector<SidebarItem>)> setVisited;
        std::function<void(std::optional<SidebarItem>)> setLastProjectSelection;
        std::function<void(std::optional<SidebarItem>)> setSelection;
        // The edits not yet written of the script at `from` are held for `to`.
        std::function<void(const std::string& from, const std::string& to)> moveUnsavedText;
        // The check of the script at `from` is the check of `to`.
        std::function<void(const std::string& from, const std::string& to)> moveCheck;
        // The tries of the script at `from` are the tries of `to`.
        std::function<void(const std::string& from, const std::string& to)> moveTries;
        // The text last known of the script at `from` is known under `to`.
        std::function<void(const std::string& from, const std::string& to)> moveKnownText;
        // The run folder read under that name is read again when next asked for.
        std::function<void(const std::string& folderName)> forgetRunFolder;
        // The scan's rows shown for the script at the path go.
        std::function<void(const std::string& relativePath)> forgetScan;
    };

    ProjectRenames(const Reads& reads, Asks asks);

    // ---- Runs, studies and marks ----
    // Records in `file` that the runs and studies of the script (or portfolio) `oldName` are
    // `newName`'s now: their folders keep the names they were written under.
    void ownRunsAs(ProjectFile& file, const std::string& oldName, const std::string& newName, bool portfolio) const;
    // Moves the results choice and the baseline of `oldName` to `newName`, once the runs are
    // listed under it.
    void moveMarksOf(const std::string& oldName, const std::string& newName, bool portfolio);
    // The places that named a renamed script or portfolio (Back and Forward, the places visited,
    // the project page to return to) name it anew.
    void placesFollow(const SidebarItem& from, const SidebarItem& to);

    // ---- Scripts ----
    // Records a script moved by another program as a rename made here records it: the saved
    // settings and the runs and studies of the old name are the new one's, in one write of the
    // project file. False, and nothing changed, when the project file can't be written.
    bool recordScriptMovedOnDisk(const ScriptFile& from, const ScriptFile& to);
    // What the window keeps of a script by its path (its check, the run panel's memory of it, and
    // with `unsaved` its edits not yet written) goes to the path it has now.
    void moveScriptMemory(const std::string& from, const std::string& to, bool unsaved);
    // A renamed script's tries, preview and known text go with it, once the project file says so.
    void handOverScript(const ScriptFile& from, const ScriptFile& to);
    // Once the scripts are listed anew: the runs and studies are listed under the new name, and
    // the results choice, baseline, failure, places and selection of the script follow it.
    void showRenamedScript(const ScriptFile& from, const ScriptFile& to);
    // Forgets what the window showed for a script at `relativePath` once no script of its own is
    // there any more (it was renamed, or it was removed and another script took the path): the
    // preview (shown, running or waiting) and the scan's rows, so that a script given that path
    // later shows neither as its own.
    void forgetWhatPathShowed(const std::string& relativePath);

    // ---- The paths scripts took ----
    // A script went from one path to another: a rename, a removal to a token of its own, or a
    // putting back from that token.
    void noteScriptMove(const std::string& from, const std::string& to) { scriptMoves_.push_back({from, to}); }
    // How many moves are recorded: an undo keeps it, to find its script through the moves after.
    size_t scriptMoves() const { return scriptMoves_.size(); }
    // The listed script that `script` became through the moves from `movesBefore` on; none when
    // it is no longer in the project.
    std::optional<ScriptFile> scriptNow(const ScriptFile& script, size_t movesBefore) const;

    // ---- The names owners took ----
    void noteRename(const std::string& from, const std::string& to, bool portfolio) {
        renames_.push_back({from, to, portfolio});
    }
    // How many renames are recorded: a run moved to the Trash keeps it, to follow its owner.
    size_t renameCount() const { return renames_.size(); }
    // The name the script (or portfolio) `owner` has after the renames from `since` on.
    std::string ownerNow(const std::string& owner, bool portfolio, size_t since) const;

    // ---- Portfolios moved by another program ----
    void notePortfolioMove(const std::string& from, const std::string& to) { portfolioMoves_[from] = to; }
    // The listed portfolio of that path, or the one it became when another program renamed it;
    // none when it has gone from the project.
    std::optional<PortfolioFile> listedPortfolio(const PortfolioFile& portfolio) const;

private:
    Reads reads_;
    Asks asks_;
    // The renames of scripts and portfolios made while the window is open, in order: runs put back
    // from the Trash follow the renames of their owner made while they were away.
    struct Rename {
        std::string from, to;
        bool portfolio = false;
    };
    std::vector<Rename> renames_;
    // Portfolios renamed by another program while the window is open: old relative path to new.
    std::map<std::string, std::string> portfolioMoves_;
    // The paths scripts took while the window is open, in order: a rename's old and new path; a
    // script removed goes to a token of its own, and comes back from it when put back. An undo
    // recorded for a script finds it where it is now.
    struct ScriptMove {
        std::string from, to;
    };
    std::vector<ScriptMove> scriptMoves_;
};

}  // namespace qm::kit
