#pragma once
// What an open project window holds: the loaded project, its own engine and, where the project
// model is part of the tree, that model joined to the application (progress, notices, attention,
// keeping awake). It answers the application's questions about the window (folder, started,
// running job) through the model's link, else through itself.
#include <QObject>
#include <filesystem>
#include <memory>

#include "app/Support/KeepAwake.h"
#include "kit/App/EngineStatus.h"
#include "kit/App/OpenProject.h"
#include "kit/App/ProjectLink.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Model/Project.h"
#include "kit/Support/FolderWatch.h"

class QWidget;

namespace qm::kit {
class ProjectModel;
}

namespace qm::app {

class ProjectSession : public QObject, public kit::OpenProject {
    Q_OBJECT
public:
    ProjectSession(kit::Project project, kit::DataLibrary library, std::unique_ptr<kit::EngineClient> engine,
                   QWidget* window, QObject* parent = nullptr);
    ~ProjectSession() override;

    const kit::Project& project() const { return project_; }
    kit::EngineClient& engine() { return *engine_; }
    const kit::EngineStatus& engineStatus() const { return status_; }
    // The project window's model as the application sees it.
    kit::OpenProject& open();
    kit::ProjectModel* model() const { return model_.get(); }

    // Starts the project's engine (and model); `started` follows once it has answered or failed.
    void start();
    QFuture<void> shutdown();

    std::filesystem::path folder() const override { return project_.folder; }
    bool hasStarted() const override { return started_; }
    std::optional<std::string> dataName() const override { return project_.file.data; }

signals:
    void started();
    void engineStatusChanged();

private:
    kit::Project project_;
    kit::DataLibrary library_;
    std::unique_ptr<kit::EngineClient> engine_;
    QWidget* window_;
    kit::EngineStatus status_;
    bool started_ = false;
    KeepAwake keepAwake_;
    std::shared_ptr<kit::ProjectModel> model_;  // shared: the type is complete only where the model exists
    std::unique_ptr<kit::OpenProject> link_;
    std::unique_ptr<kit::FolderWatch> watch_;  // reports changes in the project folder to the model
};

}  // namespace qm::app
