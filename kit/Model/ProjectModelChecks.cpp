// The checks of a saved run as the model makes them: each follows its job as the window's job.
#include "kit/Model/ProjectChecks.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectTabs.h"

namespace qm::kit {

void ProjectModel::makeRunChecks() {
    runChecks_ = new ProjectChecks(
        engine_, ProjectChecks::Reads{contents_.scripts(), openData_, activeRun_},
        ProjectChecks::Asks{
            [this] { return selectedRun(); },
            [this](const std::string& folderName) { return folders_.loadedRunFolder(folderName); },
            [this] { return data_->jobData(); },
            [this] { return data_->jobDataName(); },
            [this] {
                jobs_->setRunFailure(std::nullopt);
                runPanel_.setFailedScript(std::nullopt);
            },
            [this](ActiveRun active) { jobs_->setActiveRun(std::move(active)); },
            [this](JobHandle<std::string> handle, const std::filesystem::path& into) {
                return jobs_->follow(std::move(handle), into, std::nullopt);
            },
            [this](const RunEntry& run) {
                forgetRunFolder(run.id());
                folders_.setRunFolderReloads(folders_.runFolderReloads() + 1);
            },
            [this](RunTab tab) { tabs_->setRunTab(tab); },
            [this](const std::string& text) { jobs_->announce(text); }},
        this);
    // The look-ahead sheet and the run panel follow the checks' changes with the window's.
    connect(runChecks_, &ProjectChecks::changed, this, &ProjectModel::changed);
}

}  // namespace qm::kit
