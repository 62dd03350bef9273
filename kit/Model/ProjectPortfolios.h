#pragma once
// A project window's portfolios as things to run and to manage: each strategy's script and check,
// what keeps a portfolio from running, its run followed to its end, and the portfolio files'
// actions (new, rename, duplicate, removal and the Trash with undo). The list of portfolio files
// and their contents stay the project's: the actions read them there and reload them.
#include <QFuture>
#include <QObject>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/messages/OpenInfo.h"
#include "core/messages/PortfolioRun.h"
#include "core/messages/RunSummary.h"
#include "core/messages/ScriptCheck.h"
#include "core/records/PortfolioSpec.h"
#include "core/settings/RunSettings.h"
#include "kit/Engine/EngineError.h"
#include "kit/Engine/EngineRequestTypes.h"
#include "kit/Engine/JobHandle.h"
#include "kit/Model/PortfolioFile.h"
#include "kit/Model/PortfolioReadiness.h"
#include "kit/Model/ProjectFile.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/RunTab.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Model/SidebarItem.h"
#include "kit/Run/ActiveRun.h"
#include "kit/Support/WhenDone.h"

namespace qm::kit {

class EngineClient;
class ProjectTries;
class RunPanelMemory;

class ProjectPortfolios : public QObject {
    Q_OBJECT
public:
    using SpecMap = std::map<std::string, core::PortfolioSpec>;
    using UndoRegistrar = std::function<void(const std::string& actionName, std::function<void()> undo)>;

    // What the portfolios read of the project window, as it is at each call.
    struct Reads {
        const ProjectFile& file;
        const std::vector<ScriptFile>& scripts;
        const std::vector<PortfolioFile>& portfolios;
        const SpecMap& portfolioSpecs;
        const std::map<std::string, core::ScriptCheck>& checks;
        const std::optional<SidebarItem>& selection;
        const std::optional<core::OpenInfo>& openData;
        const std::optional<ActiveRun>& activeRun;
        // The window's undo stack; unset: no undo.
        const UndoRegistrar& undoRegistrar;
        RunPanelMemory& runPanel;
        ProjectTries& tries;
    };
    // What they ask of it.
    struct Asks {
        std::function<std::optional<RunEntry>()> selectedRun;
        std::function<std::optional<PortfolioFile>()> selectedPortfolio;
        std::function<void(std::optional<SidebarItem>)> setSelection;
        std::function<void(RunTab)> setRunTab;
        // Selects a just-made item and shows it with the editor.
        std::function<void(const SidebarItem&)> showMade;
        std::function<QFuture<void>(const ScriptFile&)> ensureCheck;
        // The unsaved editor text, else the file; throws the reading error.
        std::function<std::string(const ScriptFile&)> source;
        std::function<void(std::optional<EngineError>)> setRunFailure;
        // The settings and the data a job takes to the engine, and the data's name in the library.
        std::function<core::RunSettings(const core::RunSettings&)> jobSettings;
        std::function<std::optional<JobData>()> jobData;
        std::function<std::optional<std::string>()> jobDataName;
        std::function<void(std::optional<ActiveRun>)> setActiveRun;
        // Follows the window's job to its end; answers its result, or none when it did not finish.
        using Followed = QFuture<std::optional<core::RunSummary>>;
        std::function<Followed(JobHandle<core::RunSummary>, const std::filesystem::path& into)> follow;
        std::function<void(const std::string&)> announce;
        std::function<void()> reloadPortfolios;
        std::function<void()> reloadRuns;
        std::function<void()> reloadSearches;
        // Writes a portfolio's content; throws the write error.
        std::function<void(const core::PortfolioSpec&, const PortfolioFile&)> setSpec;
        // Saves the project file when the copy differs; throws the write error.
        std::function<void(const ProjectFile&)> saveIfChanged;
        // Records in the file that the runs and studies of `oldName` are `newName`'s now.
        std::function<void(ProjectFile&, const std::string& oldName, const std::string& newName)> ownRunsAs;
        // A portfolio renamed here: runs put back from the Trash later follow it.
        std::function<void(const std::string& from, const std::string& to)> noteRename;
        // The results choice and the baseline of `oldName` move to `newName`.
        std::function<void(const std::string& oldName, const std::string& newName)> moveMarksOf;
        // The places that named the portfolio name it anew.
        std::function<void(const SidebarItem& from, const SidebarItem& to)> placesFollow;
        // How many script moves the window has recorded, and the listed script that `script` became
        // through those from a count on; none when it is no longer in the project.
        std::function<size_t()> scriptMoves;
        std::function<std::optional<ScriptFile>(const ScriptFile&, size_t movesBefore)> scriptNow;
        // Registers an undo action with the notice offering it.
        std::function<void(const std::string& actionName, const std::string& notice, std::function<void()> undo)>
            registerUndo;
        // An undo could not be done: its reason shows in the undo notice.
        std::function<void(const std::string& reason)> undoFailed;
    };

    ProjectPortfolios(std::filesystem::path folder, EngineClient& engine, const Reads& reads, Asks asks,
                      QObject* parent = nullptr);

    // Each strategy's script (none when the project has no such script) and its last check.
    std::vector<PortfolioReadiness::Leg> legs(const PortfolioFile& portfolio, const core::PortfolioSpec& spec) const;
    // What keeps the portfolio from running; a file that can't be read is its reading error.
    std::vector<std::string> problems(const PortfolioFile& portfolio) const;
    bool canRunPortfolio() const;
    // The portfolio a Run runs: the selected one, else the one named by a selected portfolio run.
    std::optional<PortfolioFile> portfolioTarget() const;
    // Checks each strategy script of the portfolio in turn (those without a check yet).
    QFuture<void> ensureChecks(const PortfolioFile& portfolio);
    // Runs the portfolio target's strategies together as one job.
    void runPortfolio();
    void startPortfolioRun(const PortfolioFile& portfolio, core::PortfolioRun run, const core::RunSettings& settings);
    // A new "untitled.qlmp" with the first two scripts at 50 % each, selected. Throws the write error.
    void newPortfolio();
    // Throws the refusal or the move's error; the portfolio's tries and the selection follow it.
    PortfolioFile renamePortfolio(const PortfolioFile& portfolio, const std::string& name);
    // Throws the copy's error; the copy starts with its source's tries and is selected.
    PortfolioFile duplicatePortfolio(const PortfolioFile& portfolio);
    // Hands the file to `remover` (which throws when it cannot) and moves the selection on.
    void removePortfolio(const PortfolioFile& portfolio, const std::function<void(const std::filesystem::path&)>& remover);
    // Moves the file with `toTrash` (answers where it went; throws the reason) and registers the undo
    // that puts it back.
    void trashPortfolio(const PortfolioFile& portfolio,
                        std::function<std::filesystem::path(const std::filesystem::path&)> toTrash);

private:
    template <class T, class F>
    void whenDone(QFuture<T> future, F then) {
        kit::whenDone(this, std::move(future), std::move(then));
    }

    const std::filesystem::path folder_;
    EngineClient& engine_;
    const Reads reads_;
    const Asks asks_;
};

}  // namespace qm::kit
