#pragma once
// Binds the Robustness tab and the Summary tab's missing checks to a project window's model: the
// refusals, the start of a check on the run shown, and the job that runs on it.
#include "app/Results/RobustnessTab.h"
#include "app/Results/SummaryTab.h"
#include "kit/Run/RunChecks.h"

namespace qm::kit {
class ProjectJobs;
class ProjectModel;
}

namespace qm::app::RobustnessHost {

kit::RunCheck checkOf(RunCheckKind kind);
kit::RunCheck checkOf(SummaryHost::Check check);
// Fills the tab's refusals, start, running check, progress, cancel and Run Again for the run in
// `in.run`, and lets the tab follow the window's job as it runs.
void fill(kit::ProjectModel& model, RobustnessInputs& in);
// The check the window's job runs on `folder`, with its progress, as the tab shows it.
void readJob(const kit::ProjectJobs& jobs, const std::filesystem::path& folder, RobustnessInputs& in);

}  // namespace qm::app::RobustnessHost
