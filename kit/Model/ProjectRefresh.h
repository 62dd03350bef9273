#pragma once
// Keeps the window's lists and state in step with the project folder on disk: the folder watch's
// batches are sorted into the project's areas, each area changed is listed anew, a script or live
// account renamed by another program is followed, and a selection whose item went moves on.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/records/PortfolioSpec.h"
#include "kit/Model/LiveAccount.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Model/Project.h"
#include "kit/Model/ProjectArea.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Model/SidebarItem.h"
#include "kit/Run/ActiveRun.h"

namespace qm::kit {

struct ScriptEditorLink;
class UnsavedEdits;

class ProjectRefresh {
public:
    // What the refresh reads of the project: its lists and state as they are at each call.
    struct Reads {
        const std::vector<ScriptFile>& scripts;
        const std::vector<PortfolioFile>& portfolios;
        const std::map<std::string, core::PortfolioSpec>& portfolioSpecs;
        const std::vector<RunEntry>& runs;
        const std::vector<SearchEntry>& searches;
        const std::optional<SidebarItem>& selection;
        const std::optional<ActiveRun>& activeRun;
        const std::shared_ptr<ScriptEditorLink>& editor;
    };
    // What it asks of the project.
    struct Asks {
        // The project as it is now: the folder and the current file.
        std::function<Project()> project;
        std::function<const std::vector<LiveAccountEntry>&()> liveAccounts;
        std::function<void(std::vector<LiveAccountEntry>)> setLiveAccounts;
        // Takes the runs (searches) just listed, which differ from those held.
        std::function<void(std::vector<RunEntry>)> reloadRuns;
        std::function<void(std::vector<SearchEntry>)> reloadSearches;
        std::function<void()> reloadPortfolios;
        // The same runs, with something changed inside a folder.
        std::function<void()> runFilesChanged;
        std::function<void(std::vector<ScriptFile>)> setScripts;
        // A path another script or portfolio took: the tries of the one before are retired.
        std::function<void()> retireTakenPaths;
        // Records a script moved by another program as a rename made here; false when it can't.
        std::function<bool(const ScriptFile& from, const ScriptFile& to)> recordScriptMoved;
        // Once the scripts are listed anew, what showed the renamed script follows it.
        std::function<void(const ScriptFile& from, const ScriptFile& to)> showRenamedScript;
        // Checks again the listed scripts whose files changed.
        std::function<void(const std::vector<ScriptFile>&)> recheck;
        // The check of a script whose edits went to its new path goes with them.
        std::function<void(const std::string& from, const std::string& to)> moveCheck;
        std::function<void(std::optional<SidebarItem>)> setSelection;
        // Where the selection goes when the selected item goes: the first script, if any.
        std::function<std::optional<SidebarItem>()> lastScriptSelection;
    };

    ProjectRefresh(std::filesystem::path folder, UnsavedEdits& unsaved, const Reads& reads, Asks asks);

    // The watch callback: absolute paths that changed in one batch. Nothing once the watching
    // stopped.
    void filesChanged(const std::vector<std::string>& paths);
    // Lists the areas anew; `files` are the relative paths that changed.
    void refresh(const std::set<ProjectArea>& areas, const std::set<std::string>& files);
    // The root the watch reports paths under: the folder with links resolved.
    const std::string& watchRoot() const { return watchRoot_; }
    // Batches are taken from now on (`root`: the folder with links resolved), or no more.
    void startWatching(std::string root);
    void stopWatching() { watching_ = false; }

    // Notes the text of every listed script not yet known and of those in `changed` (relative
    // paths), and forgets those no longer listed.
    void noteScriptTexts(const std::set<std::string>& changed);
    // The text known of a renamed script is known under its new path.
    void moveKnownText(const std::string& from, const std::string& to);

    // Listings compare by folder text, time and name: cheaper than comparing paths part by part,
    // and a project holds thousands of runs.
    template <class Entry>
    static bool sameListing(const std::vector<Entry>& a, const std::vector<Entry>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].url.native() != b[i].url.native() || a[i].created != b[i].created || a[i].script != b[i].script)
                return false;
        return true;
    }

private:
    struct Listed {
        std::vector<std::string> scripts, portfolios, runs, searches, live;
    };
    Listed listed() const;
    void moveSelectionOffGone(const Listed& before);
    // The shown script's file renamed by another program (it went, one script came, holding the
    // text the editor last saved): the edits not yet written go with it, to be written under the
    // new name rather than bring the old file back.
    void carryEditsAcrossRename(const std::vector<ScriptFile>& fresh);
    // A live account's folder renamed by another program (one account went, one of the same name
    // came): the evening routine's step for it names the new folder, keeping its broker folder and
    // pattern.
    void routineFollowsAccount(const std::vector<LiveAccountEntry>& fresh);
    // A script renamed or moved by another program while the window is open: exactly one script
    // went and exactly one came, holding the text last known of the one that went. None otherwise,
    // and none while a job of the one that went runs (it writes under the name it started with).
    std::optional<std::pair<ScriptFile, ScriptFile>> scriptMovedOnDisk(const std::vector<ScriptFile>& fresh) const;

    std::filesystem::path folder_;
    UnsavedEdits& unsaved_;
    Reads reads_;
    Asks asks_;
    std::string watchRoot_;
    bool watching_ = false;
    // The digest of each listed script's text as last read from its file, by relative path: a
    // script that another program renames is known by it under its new name.
    std::map<std::string, std::string> scriptDigests_;
};

}  // namespace qm::kit
