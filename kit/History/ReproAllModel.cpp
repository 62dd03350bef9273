#include "kit/History/ReproAllModel.h"

#include <QDir>
#include <QPointer>
#include <algorithm>
#include <system_error>

#include "kit/Engine/EngineClient.h"
#include "kit/Run/RunTracker.h"

namespace qm::kit {

ReproAllModel::ReproAllModel(std::filesystem::path project, QObject* parent)
    : QObject(parent), project_(std::move(project)) {}

std::filesystem::path ReproAllModel::outputFolder() {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return std::filesystem::path(QDir::tempPath().toStdString()) / ("quillmar-repro-all-" + id.toStdString());
}

void ReproAllModel::check(EngineClient& engine) {
    if (started_) return;
    started_ = true;
    const std::filesystem::path out = outputFolder();
    JobHandle<core::ReproAllResult> handle =
        engine.reproAll(QString::fromStdString(project_.string()), QString::fromStdString(out.string()));
    cancelHandle_ = [handle]() mutable { handle.cancel(); };
    emit changed();

    QPointer<ReproAllModel> self(this);
    auto followed =
        RunTracker::follow<core::ReproAllResult>(handle, out, this, [self](const core::RunProgress& p) {
            if (!self || self->progress_ == std::optional<core::RunProgress>(p)) return;
            self->progress_ = p;
            emit self->changed();
        });
    auto* watcher = new QFutureWatcher<JobOutcome<core::ReproAllResult>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, out] {
        JobOutcome<core::ReproAllResult> outcome = watcher->future().result();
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

void ReproAllModel::cancel() {
    if (cancelHandle_) cancelHandle_();
}

std::string ReproAllModel::title(const core::ReproAllResult::Counts& c) {
    if (c.different == 0) {
        if (c.unchecked == 0) return "Every run reproduces";
        return c.identical + c.provenance != 0 ? "Every run checked reproduces" : "No run could be checked";
    }
    if (c.different == 1) return "1 run doesn\u2019t reproduce";
    return std::to_string(c.different) + " runs don\u2019t reproduce";
}

int ReproAllModel::rank(core::ReproAllVerdict verdict) {
    switch (verdict) {
        case core::ReproAllVerdict::different: return 0;
        case core::ReproAllVerdict::unchecked: return 1;
        case core::ReproAllVerdict::provenance: return 2;
        case core::ReproAllVerdict::identical: return 3;
    }
    return 3;
}

std::vector<core::ReproAllFolder> ReproAllModel::ordered(const std::vector<core::ReproAllFolder>& folders) {
    std::vector<core::ReproAllFolder> out = folders;
    std::stable_sort(out.begin(), out.end(), [](const core::ReproAllFolder& a, const core::ReproAllFolder& b) {
        return rank(a.verdict) < rank(b.verdict);
    });
    return out;
}

std::string ReproAllModel::status(const core::ReproAllFolder& f) {
    switch (f.verdict) {
        case core::ReproAllVerdict::different:
            if (!f.differing || *f.differing == 1) return "Different";
            return "Different, " + std::to_string(*f.differing) + " files";
        case core::ReproAllVerdict::unchecked:
            return f.reason && f.reason->find("other data") != std::string::npos ? "Other data" : "Can\u2019t check";
        case core::ReproAllVerdict::provenance: return "Same results \u00b7 engine " + f.engine.value_or("?");
        case core::ReproAllVerdict::identical: return "Identical";
    }
    return {};
}

std::string ReproAllModel::verdictWords(const core::ReproAllFolder& f) {
    switch (f.verdict) {
        case core::ReproAllVerdict::different:
            if (!f.differing || *f.differing == 1) return "Different";
            return "Different, in " + std::to_string(*f.differing) + " files";
        case core::ReproAllVerdict::unchecked:
            return "Can\u2019t check: " + (f.reason ? *f.reason : std::string("it couldn\u2019t be rerun"));
        case core::ReproAllVerdict::provenance:
            return "Provenance only: the same results, made by engine " + f.engine.value_or("?");
        case core::ReproAllVerdict::identical: return "Identical";
    }
    return {};
}

}  // namespace qm::kit
