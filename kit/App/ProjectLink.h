#pragma once
// The application's view of a project window's model: its folder, whether it has started, its
// running job, and the menu commands the model offers. A project window hands one to
// ProjectWindow::setProject once it has made its ProjectModel. Compiled when the project model is
// part of the tree.
#include "kit/App/OpenProject.h"
#if __has_include("kit/Model/ProjectModel.h")
#define QM_HAS_PROJECT_MODEL 1

namespace qm::kit {

class ProjectModel;

class ProjectLink : public OpenProject {
public:
    explicit ProjectLink(ProjectModel& model) : model_(model) {}
    ProjectModel& model() const { return model_; }

    std::filesystem::path folder() const override;
    bool hasStarted() const override;
    std::optional<std::string> dataName() const override;
    std::optional<RunningJob> activeRun() const override;
    void cancelActiveRun() override;
    bool hasPendingTries() const override;
    QFuture<void> retirePendingTries() override;
    std::vector<UnsavedScript> saveUnsavedText() override;
    std::filesystem::path keepRecoveryCopy(const std::string& relativePath) override;
    std::optional<std::string> unsavedText(const std::string& relativePath) const override;
    bool canShowFinished(const FinishedJob& job) const override;
    void select(const ShowSelection& selection) override;
    void openProjectData() override;
    void dataLibraryChanged() override;
    void runScheduledEvening(bool quitting) override;
    bool canPerform(Command command) const override;
    void perform(Command command) override;
    bool isChecked(Command command) const override;
    bool editorHidden() const override;

private:
    ProjectModel& model_;
};

}  // namespace qm::kit

#endif
