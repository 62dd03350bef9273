/*
 * Owns a project's engine and, when built with the project model, the model and its link to the
 * window, and takes them from start to shutdown. The constructor wires job events to the desktop,
 * start() launches the engine, the folder watch and the model, and shutdown() stops the watch
 * before the rest. Engine status and the started signal are reported separately.
 */
#include "app/Shell/ProjectSession.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QWidget>

#include "app/Support/Desktop.h"
#include "app/Support/Notices.h"
#include "kit/Support/DockProgress.h"
#ifdef QM_HAS_PROJECT_MODEL
#include "app/Shell/ProjectWindowHosting.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectStartup.h"
#endif

#include <QPointer>

namespace qm::app {

#ifdef QM_HAS_PROJECT_MODEL
namespace {

// The model's commands, and the Editor menu's carried out on the window's script editor.
class SessionEditorLink : public kit::ProjectLink {
public:
    SessionEditorLink(kit::ProjectModel& model, QWidget* window) : ProjectLink(model), window_(window) {}
    // Both methods ask the window first and fall back to the model's link, so a command the window
    // can carry out takes precedence there.
    bool canPerform(kit::Command c) const override {
        return ProjectWindowHosting::canPerform(window_, c) || ProjectLink::canPerform(c);
    }
    void perform(kit::Command c) override {
        if (!ProjectWindowHosting::perform(window_, c)) ProjectLink::perform(c);
    }

private:
    QPointer<QWidget> window_;
};

}  // namespace
#endif

ProjectSession::ProjectSession(kit::Project project, kit::DataLibrary library,
                               std::unique_ptr<kit::EngineClient> engine, QWidget* window, QObject* parent)
    : QObject(parent), project_(std::move(project)), library_(std::move(library)), engine_(std::move(engine)),
      window_(window) {
#ifdef QM_HAS_PROJECT_MODEL
    // Built from the members, since the constructor's arguments have already been moved from.
    model_ = std::make_unique<kit::ProjectModel>(project_, library_, *engine_);
    link_ = std::make_unique<SessionEditorLink>(*model_, window_);
    auto& dock = kit::DockProgress::shared();
    auto& jobs = model_->jobs();
    jobs.dockProgress = [&dock](const std::filesystem::path& job, kit::ProjectJobs::Time started,
                                const core::RunProgress& progress) { dock.report(job, started, progress); };
    jobs.dockJobEnded = [&dock](const std::filesystem::path& job) { dock.finish(job); };
    jobs.postNotice = [](const kit::JobNotice& notice) { Notices::shared().post(notice, true); };
    jobs.isApplicationActive = [] { return Desktop::isActive(); };
    // This hook and the two keep-awake ones capture the session, so the jobs must not call them
    // once it is gone.
    jobs.requestAttention = [this] {
        if (window_) QApplication::alert(window_);
    };
    jobs.beginKeepAwake = [this](const std::string& reason) { keepAwake_.hold(QString::fromStdString(reason)); };
    jobs.endKeepAwake = [this] { keepAwake_.release(); };
    connect(model_.get(), &kit::ProjectModel::changed, this, [this](const QString& member) {
        // started_ makes the signal fire once, even if the model reports this member again.
        if (member == QStringLiteral("hasStarted") && model_->startup().hasStarted() && !started_) {
            started_ = true;
            emit started();
        }
    });
#endif
}

ProjectSession::~ProjectSession() = default;

// Without the model there is no link, and the session itself serves as the open project.
kit::OpenProject& ProjectSession::open() { return link_ ? *link_ : static_cast<kit::OpenProject&>(*this); }

void ProjectSession::start() {
    auto* watcher = new QFutureWatcher<core::Hello>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        try {
            // result() rethrows a failed start, which becomes a failed status carrying the
            // exception's text.
            status_ = kit::EngineStatus::ready(watcher->future().result());
        } catch (const std::exception& e) {
            status_ = kit::EngineStatus::failed(QString::fromStdString(e.what()));
        }
        emit engineStatusChanged();
        // With no model to report its own start, the engine's answer counts as the start, even
        // when it is a failure.
        if (!model_ && !started_) {
            started_ = true;
            emit started();
        }
    });
    watcher->setFuture(engine_->start());
#ifdef QM_HAS_PROJECT_MODEL
    // The watch is made before the model starts, so file changes during startup can reach
    // refresh().
    watch_ = kit::FolderWatch::make(model_->refresh().watchRoot(), [this](const std::vector<std::string>& paths) {
        model_->refresh().filesChanged(paths);
    });
    model_->start();
#endif
}

QFuture<void> ProjectSession::shutdown() {
    // Dropped first, so that file changes no longer call into a model that is shutting down.
    watch_.reset();
#ifdef QM_HAS_PROJECT_MODEL
    return model_->shutdown();
#else
    return engine_->shutdown();
#endif
}

}  // namespace qm::app
