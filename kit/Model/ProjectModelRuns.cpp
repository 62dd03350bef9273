// The window's run command, the scripts' checks and the window's job follower as the model makes
// them.
// Some members of the run records are named like a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "core/messages/RunRequest.h"
#pragma pop_macro("signals")

#include <QLocale>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "kit/Design/Format.h"
#include "kit/Engine/EngineError.h"
#include "kit/Model/FolderMark.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Run/ParamSheet.h"

namespace qm::kit {

namespace fs = std::filesystem;

// ---- Running a script ----

void ProjectModel::makeRunning() {
    // Each ask captures the window and looks up its member only when called, so the parts behind
    // these pointers must exist by the first call, not yet when the ask is stored.
    ProjectRunning::Asks asks;
    asks.selectedScript = [this] { return selectedScript(); };
    asks.selectedRun = [this] { return selectedRun(); };
    asks.kind = [this](const ScriptFile& script) { return scriptChecks_->kind(script); };
    asks.scanSelectedScript = [this] { scans_->scanSelectedScript(); };
    asks.source = [this](const ScriptFile& script) { return unsaved_.source(script); };
    asks.goodCheck = [this](const ScriptFile& script) { return params_->goodCheck(script); };
    asks.savedParams = [this](const ScriptFile& script) { return params_->savedParams(script); };
    // The error and the script it belongs to live in two places, the jobs and the run panel. Both
    // are written on each call, so passing two empty values clears the message and the mark
    // together.
    asks.setFailure = [this](std::optional<EngineError> error, std::optional<ScriptFile> script) {
        jobs_->setRunFailure(std::move(error));
        runPanel_.setFailedScript(std::move(script));
    };
    asks.cancelPreview = [this] { previews_.cancelPreview(); };
    asks.newRunFolder = [this](const ScriptFile& script, std::chrono::system_clock::time_point at) {
        return project().newRunFolder(script, at);
    };
    asks.jobSettings = [this](const core::RunSettings& settings) { return data_->jobSettings(settings); };
    asks.jobData = [this] { return data_->jobData(); };
    asks.jobDataName = [this] { return data_->jobDataName(); };
    asks.setActiveRun = [this](ActiveRun run) { jobs_->setActiveRun(std::move(run)); };
    // The handle is moved on, so ProjectRunning gives up its own copy here and works with what
    // follow returns.
    asks.follow = [this](JobHandle<core::RunSummary> handle, const fs::path& into, std::optional<ScriptFile> failedScript) {
        return jobs_->follow(std::move(handle), into, std::move(failedScript));
    };
    asks.reloadRuns = [this] { contents_.reloadRuns(); };
    asks.setSelection = [this](std::optional<SidebarItem> item) { setSelection(std::move(item)); };
    asks.announce = [this](const std::string& text) { jobs_->announce(text); };
    // The tries take a list of folders, as one job can leave several; a single run passes a list
    // of one.
    asks.addTries = [this](const std::string& relativePath, const std::string& data, const fs::path& folder,
                           bool preview) { tries_.addTriesAfterJob(relativePath, data, {folder}, preview); };
    // Unlike newRunFolder, this also passes home to the project when it names the folder.
    asks.newPreviewFolder = [this](const ScriptFile& script, std::chrono::system_clock::time_point at) {
        return project().newPreviewFolder(script, at, home);
    };
    asks.forgetRunFolder = [this](const std::string& folderName) { forgetRunFolder(folderName); };
    asks.setChosenResults = [this](ResultsMap chosen) { selected_.setChosenResults(std::move(chosen)); };
    // Unlike the asks, these reads are evaluated now: scriptChecks_ is dereferenced here, so
    // makeScriptChecks has to run before makeRunning.
    running_ = new ProjectRunning(engine_,
                                  ProjectRunning::Reads{contents_.file(), contents_.scripts(), scriptChecks_->checks(), contents_.runs(), selected_.chosenResults(),
                                                        folders_.runFolderCache(), openData_, activeRun_, previews_},
                                  std::move(asks), this);
}

// Builds the checks with one ask, the script's source, which goes through unsaved_ just as it does
// for a run, so both ask the same place for the text. It sets scriptChecks_, which makeRunning and
// makeScriptActions dereference while they build their own parts.
void ProjectModel::makeScriptChecks() {
    ProjectScriptChecks::Asks asks;
    asks.source = [this](const ScriptFile& script) { return unsaved_.source(script); };
    scriptChecks_ = new ProjectScriptChecks(engine_, ProjectScriptChecks::Reads{editorLink, runPanel_}, std::move(asks), this);
    // The views that show a script's check listen to the window.
    connect(scriptChecks_, &ProjectScriptChecks::changed, this, &ProjectModel::changed);
}

// ---- The window's job ----

ProjectJobs* ProjectModel::makeJobs() {
    // Made in the model's member list, before the parts that read its active job are made.
    auto* jobs = new ProjectJobs(folder_, runPanel_, this);
    // Passes the jobs' changes on as the window's own, so listeners need to connect only to the
    // window.
    connect(jobs, &ProjectJobs::changed, this, &ProjectModel::changed);
    // Nothing here assigns jobs_; the caller has to store the pointer, and the asks above reach
    // the jobs through that member.
    return jobs;
}

}  // namespace qm::kit
