#pragma once
// What an open project window holds until its full project model takes its place: the loaded
// project, its own engine, and whether that engine has started. It answers the application's
// questions about the window (folder, started, running job) and runs the commands it can.
#include <QObject>
#include <filesystem>
#include <memory>

#include "kit/App/EngineStatus.h"
#include "kit/App/OpenProject.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Model/Project.h"

namespace qm::app {

class ProjectSession : public QObject, public kit::OpenProject {
    Q_OBJECT
public:
    ProjectSession(kit::Project project, std::unique_ptr<kit::EngineClient> engine, QObject* parent = nullptr);
    ~ProjectSession() override;

    const kit::Project& project() const { return project_; }
    kit::EngineClient& engine() { return *engine_; }
    const kit::EngineStatus& engineStatus() const { return status_; }

    // Starts the project's engine; `started` follows once it has answered or failed.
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
    std::unique_ptr<kit::EngineClient> engine_;
    kit::EngineStatus status_;
    bool started_ = false;
};

}  // namespace qm::app
