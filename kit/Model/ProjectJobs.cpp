// The project window's job: its progress, its failure and the announcement of its end.
#include "kit/Model/ProjectJobs.h"

namespace qm::kit {

namespace fs = std::filesystem;

ProjectJobs::ProjectJobs(fs::path folder, RunPanelMemory& runPanel, QObject* parent)
    : ObservedModel(parent), folder_(std::move(folder)), runPanel_(runPanel) {}

// Equal means both absent, or both present with the same kind and sentence. The comparison must
// come before the move, which overwrites the old error it reads.
void ProjectJobs::setRunFailure(std::optional<EngineError> error) {
    const bool same = error.has_value() == runFailure_.has_value() &&
                      (!error || (error->kind() == runFailure_->kind() && std::string(error->what()) == runFailure_->what()));
    runFailure_ = std::move(error);
    if (!same) notify("runFailure");
}

void ProjectJobs::progressOf(const fs::path& folder, const core::RunProgress& progress) {
    // Events that arrive after follow() has cleared activeRun_ are dropped too, so a late one
    // can't bring back progress already reset.
    if (!activeRun_ || activeRun_->folder != folder) return;
    setActiveProgress(progress);
    // note() changes the member in place, past its setter, so the change is announced by hand.
    activeTimeLeft_.note(progress, std::chrono::system_clock::now());
    notify("activeTimeLeft");
    if (dockProgress) dockProgress(folder, activeRun_->started, progress);
}

void ProjectJobs::announce(const std::string& text) {
    if (announcement) announcement(text);
    if (!lastFinished_) return;
    // Reads the record that follow() stores before it delivers its result.
    JobNotice notice{folder_.filename().string(), text, folder_, lastFinished_->folder, lastFinished_->kind};
    if (!applicationActive() && lastFinished_->seconds >= noticeAfterSeconds && postNotice) postNotice(notice);
}

}  // namespace qm::kit
