#pragma once
// Running a script in the project window's engine: the script a Run runs, whether it may run now,
// and starting the run with the script's values and the project's settings, followed to its end
// (the finished run is listed, selected and announced, and its tries noted); and the automatic
// preview of the selected script once an edit has settled.
#include <QFuture>
#include <QObject>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/OpenInfo.h"
#include "core/messages/RunSummary.h"
#include "core/messages/ScriptCheck.h"
#include "core/messages/ScriptKind.h"
#include "core/run/RunFolder.h"
#include "core/settings/RunSettings.h"
#include "kit/Engine/EngineError.h"
#include "kit/Engine/EngineRequestTypes.h"
#include "kit/Engine/JobHandle.h"
#include "kit/Model/ProjectFile.h"
#include "kit/Model/ProjectPreviews.h"
#include "kit/Model/RunEntry.h"
#include "kit/Model/ScriptFile.h"
#include "kit/Model/SidebarItem.h"
#include "kit/Run/ActiveRun.h"

namespace qm::kit {

class EngineClient;

class ProjectRunning : public QObject {
    Q_OBJECT
public:
    using ResultsMap = std::map<std::string, ResultsItem>;
    using RunFolderCache = std::map<std::string, std::shared_ptr<const core::RunFolder>>;

    // What running reads of the project: its file, scripts, their checks, the runs, the results
    // chosen per script, the run folders the window has read, the open data, the window's job and
    // its preview, as they are at each call.
    struct Reads {
        const ProjectFile& file;
        const std::vector<ScriptFile>& scripts;
        const std::map<std::string, core::ScriptCheck>& checks;
        const std::vector<RunEntry>& runs;
        const ResultsMap& chosenResults;
        const RunFolderCache& runFolderCache;
        const std::optional<core::OpenInfo>& openData;
        const std::optional<ActiveRun>& activeRun;
        ProjectPreviews& previews;
    };
    // What it asks of the project.
    struct Asks {
        std::function<std::optional<ScriptFile>()> selectedScript;
        std::function<std::optional<RunEntry>()> selectedRun;
        // The script's kind: its check's, else its header's.
        std::function<std::optional<core::ScriptKind>(const ScriptFile&)> kind;
        // Scans the selected scan script.
        std::function<void()> scanSelectedScript;
        // The unsaved editor text, else the file's; throws the reading error.
        std::function<std::string(const ScriptFile&)> source;
        // The script's last good check and the values saved for its parameters.
        std::function<std::optional<core::ScriptCheck>(const ScriptFile&)> goodCheck;
        std::function<std::map<std::string, double>(const ScriptFile&)> savedParams;
        // Shows a job's failure and the script it belongs to; none clears both.
        std::function<void(std::optional<EngineError>, std::optional<ScriptFile>)> setFailure;
        // A run starts: a preview running or waiting steps aside.
        std::function<void()> cancelPreview;
        // Makes the folder a new run of the script writes into; throws the reason.
        std::function<std::filesystem::path(const ScriptFile&, std::chrono::system_clock::time_point)> newRunFolder;
        // The settings and data a job takes to the engine, and the data's name in the library.
        std::function<core::RunSettings(const core::RunSettings&)> jobSettings;
        std::function<std::optional<JobData>()> jobData;
        std::function<std::optional<std::string>()> jobDataName;
        std::function<void(ActiveRun)> setActiveRun;
        // Follows the window's job writing into `into` to its end; answers its result, none when
        // it did not finish.
        std::function<QFuture<std::optional<core::RunSummary>>(JobHandle<core::RunSummary>, const std::filesystem::path& into,
                                                                std::optional<ScriptFile> failedScript)>
            follow;
        // A run finished: the runs are listed again, it is selected and announced, and its tries
        // (or a preview's) are noted under the data it ran on.
        std::function<void()> reloadRuns;
        std::function<void(std::optional<SidebarItem>)> setSelection;
        std::function<void(const std::string&)> announce;
        std::function<void(const std::string& relativePath, const std::string& data, const std::filesystem::path& folder,
                           bool preview)>
            addTries;
        // Makes the folder a new preview of the script writes into; throws the reason.
        std::function<std::filesystem::path(const ScriptFile&, std::chrono::system_clock::time_point)> newPreviewFolder;
        // What was read of that run folder is out of date.
        std::function<void(const std::string& folderName)> forgetRunFolder;
        std::function<void(ResultsMap)> setChosenResults;
    };

    // `engine` outlives the model.
    ProjectRunning(EngineClient& engine, const Reads& reads, Asks asks, QObject* parent = nullptr);

    // The script a Run runs: the selected script, else the script of the selected run.
    std::optional<ScriptFile> runTarget() const;
    // A run target that is no scan and has no errors in its check, with the data open and no job
    // running.
    bool canRun();
    // Runs the script with its saved values over its declared parameters; a scan script is
    // scanned instead when it is the selected one. A script that can't be read fails the run.
    void runCurrent(const ScriptFile& script, const core::RunSettings& settings);
    // Starts a run of `source` with exactly these values, unless a job is running.
    void startRun(const ScriptFile& script, const std::string& source, const std::map<std::string, double>& params,
                  const core::RunSettings& settings);

    // Previews the selected script with its saved values, unless previews are off, the data is not
    // open, a job runs or its check has errors; a scan script is scanned instead. A preview of the
    // same script that is still running is cancelled; one of another script goes.
    void startPreview(const ScriptFile& script);

private:
    // When the text, its values, the settings and the data are those of the saved run that shows
    // without a preview (an edit undone back to it), that run shows again and the script's preview
    // steps aside; whether it did. Known only for a run whose folder the window has read.
    bool backToSavedRun(const ScriptFile& script, const std::string& text, const std::map<std::string, double>& params);

    EngineClient& engine_;
    const std::vector<ScriptFile>& scripts_;
    const std::map<std::string, core::ScriptCheck>& checks_;
    const std::optional<core::OpenInfo>& openData_;
    const std::optional<ActiveRun>& activeRun_;
    const ProjectFile& file_;
    const std::vector<RunEntry>& runs_;
    const ResultsMap& chosenResults_;
    const RunFolderCache& runFolderCache_;
    ProjectPreviews& previews_;
    const Asks asks_;
};

}  // namespace qm::kit
