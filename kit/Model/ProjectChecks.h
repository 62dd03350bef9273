#pragma once
// The robustness checks of a saved run a project window starts (random entries, stress tests,
// capacity), which write their results into the run's folder, and the look-ahead check of a
// signals command, whose sheet shows while a check is open.
#include <QFuture>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/OpenInfo.h"
#include "kit/Engine/EngineRequestTypes.h"
#include "kit/Engine/JobHandle.h"
#include "kit/Model/Observed.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/RunTab.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Run/ActiveRun.h"
#include "kit/Run/LookAheadModel.h"
#include "kit/Run/RunChecks.h"

namespace qm::core {
struct RunFolder;
}

namespace qm::kit {

class EngineClient;

class ProjectChecks : public ObservedModel {
    Q_OBJECT
public:
    // What the checks read of the project: its scripts, open data and running job, as they are
    // at each call.
    struct Reads {
        const std::vector<ScriptFile>& scripts;
        const std::optional<core::OpenInfo>& openData;
        const std::optional<ActiveRun>& activeRun;
    };
    // What they ask of it.
    struct Asks {
        std::function<std::optional<RunEntry>()> selectedRun;
        // The run's folder when the window has read it; never loads it.
        std::function<std::shared_ptr<const core::RunFolder>(const std::string& folderName)> loadedRunFolder;
        // The data a job runs on, and its name in the library.
        std::function<std::optional<JobData>()> jobData;
        std::function<std::optional<std::string>()> jobDataName;
        // A check starts: the last job's failure goes.
        std::function<void()> clearFailure;
        std::function<void(ActiveRun)> setActiveRun;
        // Follows the window's job writing into `into` to its end; answers its result, none when
        // it did not finish.
        std::function<QFuture<std::optional<std::string>>(JobHandle<std::string>, const std::filesystem::path& into)>
            follow;
        // A check wrote into the run's folder: what was read of it is out of date.
        std::function<void(const RunEntry&)> runFolderChanged;
        std::function<void(RunTab)> setRunTab;
        std::function<void(const std::string&)> announce;
    };

    // `engine` outlives the checks.
    ProjectChecks(EngineClient& engine, const Reads& reads, Asks asks, QObject* parent = nullptr);

    // ---- Robustness checks of a saved run ----
    // The sentence refusing the check on the run, or none when it may start. Reads the run
    // folder's marker files on disk and the cached copy of the folder; never loads it.
    std::optional<std::string> checkBlocker(RunCheck check, const RunEntry& run) const;
    // A run is selected and the check may start on it.
    bool canStartCheck(RunCheck check) const;
    // Starts the check on the run (the selected one when none is given) unless it is refused;
    // returns once the job is queued and followed.
    void startCheck(RunCheck check, std::optional<RunEntry> run = std::nullopt);

    // ---- Look-ahead check of a signals command ----
    // A run made from a signals folder is selected, the data is open, no job runs and no check is open.
    bool canCheckLookAhead() const;
    // Opens a check for the selected run with the last command started in this window.
    void showLookAhead();
    // The check on screen (its sheet shows while this is set); the sheet clears it when closed.
    const std::shared_ptr<LookAheadModel>& lookAhead() const { return lookAhead_; }
    void setLookAhead(std::shared_ptr<LookAheadModel> model) { assign(lookAhead_, std::move(model), "lookAhead"); }
    // The last command a look-ahead check started in this window, offered by the next one.
    QM_OBSERVED(std::string, lookAheadCommand, setLookAheadCommand);

private:
    template <class T>
    void followCheck(RunCheck check, const RunEntry& run, JobHandle<T> handle,
                     std::function<std::string(const T&)> announcement);

    EngineClient& engine_;
    const std::vector<ScriptFile>& scripts_;
    const std::optional<core::OpenInfo>& openData_;
    const std::optional<ActiveRun>& activeRun_;
    const Asks asks_;
    std::shared_ptr<LookAheadModel> lookAhead_;
};

}  // namespace qm::kit
