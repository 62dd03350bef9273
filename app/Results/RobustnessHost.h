#pragma once
// Binds the Robustness tab and the Summary tab's missing checks to a project window's parts: the
// refusals, the start of a check on the run shown, and the job that runs on it.
#include <functional>

#include "app/Results/RobustnessTab.h"
#include "app/Results/SummaryTab.h"
#include "kit/Run/RunChecks.h"

namespace qm::kit {
class ProjectChecks;
class ProjectFolders;
class ProjectJobs;
}

namespace qm::app::RobustnessHost {

// What the tab's checks read and act on: the runs the project lists, their checks, the window's
// job, and whether the selection runs again and running it.
struct Parts {
    const kit::ProjectFolders& folders;
    kit::ProjectChecks& checks;
    kit::ProjectJobs& jobs;
    std::function<bool()> canRunAgain;
    std::function<void()> runAgain;
};

kit::RunCheck checkOf(RunCheckKind kind);
kit::RunCheck checkOf(SummaryHost::Check check);
// Fills the tab's refusals, start, running check, progress, cancel and Run Again for the run in
// `in.run`, and lets the tab follow the window's job as it runs.
void fill(const Parts& parts, RobustnessInputs& in);
// The check the window's job runs on `folder`, with its progress, as the tab shows it.
void readJob(const kit::ProjectJobs& jobs, const std::filesystem::path& folder, RobustnessInputs& in);

}  // namespace qm::app::RobustnessHost
