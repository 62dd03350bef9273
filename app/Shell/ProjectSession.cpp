#include "app/Shell/ProjectSession.h"

#include <QFutureWatcher>

namespace qm::app {

ProjectSession::ProjectSession(kit::Project project, std::unique_ptr<kit::EngineClient> engine, QObject* parent)
    : QObject(parent), project_(std::move(project)), engine_(std::move(engine)) {}

ProjectSession::~ProjectSession() = default;

void ProjectSession::start() {
    auto* watcher = new QFutureWatcher<core::Hello>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        try {
            status_ = kit::EngineStatus::ready(watcher->future().result());
        } catch (const std::exception& e) {
            status_ = kit::EngineStatus::failed(QString::fromStdString(e.what()));
        }
        started_ = true;
        emit engineStatusChanged();
        emit started();
    });
    watcher->setFuture(engine_->start());
}

QFuture<void> ProjectSession::shutdown() { return engine_->shutdown(); }

}  // namespace qm::app
