#include "kit/Support/ReproModel.h"

#include <QDir>
#include <QPointer>
#include <system_error>

#include "kit/Engine/EngineClient.h"
#include "kit/Run/RunTracker.h"

namespace qm::kit {

ReproModel::ReproModel(Kind kind, std::string name, std::optional<TimePoint> created, std::filesystem::path folder,
                       QObject* parent)
    : QObject(parent), kind_(kind), name_(std::move(name)), created_(created), folder_(std::move(folder)) {}

std::string ReproModel::noun(Kind kind) {
    switch (kind) {
        case Kind::run: return "run";
        case Kind::search: return "search";
        case Kind::walkForward: return "walk-forward";
    }
    return "run";
}

std::filesystem::path ReproModel::outputFolder() {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return std::filesystem::path(QDir::tempPath().toStdString()) / ("quillmar-repro-" + id.toStdString());
}

void ReproModel::check(EngineClient& engine) {
    if (started_) return;
    started_ = true;
    const std::filesystem::path out = outputFolder();
    JobHandle<core::ReproResult> handle =
        engine.repro(QString::fromStdString(folder_.string()), QString::fromStdString(out.string()));
    cancelHandle_ = [handle]() mutable { handle.cancel(); };
    emit changed();

    QPointer<ReproModel> self(this);
    auto followed = RunTracker::follow<core::ReproResult>(handle, out, this, [self](const core::RunProgress& p) {
        if (!self || self->progress_ == std::optional<core::RunProgress>(p)) return;
        self->progress_ = p;
        emit self->changed();
    });
    auto* watcher = new QFutureWatcher<JobOutcome<core::ReproResult>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, out] {
        JobOutcome<core::ReproResult> outcome = watcher->future().result();
        watcher->deleteLater();
        std::error_code ignored;
        std::filesystem::remove_all(out, ignored);
        cancelHandle_ = nullptr;
        running_ = false;
        if (outcome.isFinished()) {
            result_ = std::move(outcome.value);
        } else if (outcome.isFailed()) {
            problem_ = outcome.error->what();
        } else {
            cancelled_ = true;
        }
        emit changed();
        emit ended();
    });
    watcher->setFuture(followed);
}

void ReproModel::cancel() {
    if (cancelHandle_) cancelHandle_();
}

}  // namespace qm::kit
