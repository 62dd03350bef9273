/*
 * Fetches a run's day choices from the engine and keeps either the result or a failure sentence.
 * Each load takes a new ticket, clears both and announces that, then announces again when its
 * answer is stored.
 */
#include "kit/Results/ChoicesLoad.h"

#include <QFutureWatcher>

#include "kit/Engine/EngineClient.h"
#include "kit/Engine/EngineError.h"
#include "kit/Results/ChartModel.h"

namespace qm::kit {

std::string ChoicesLoad::sentence(const std::exception& error) { return ChartModel::sentence(error.what()); }

void ChoicesLoad::load(const std::filesystem::path& run, const core::ChoicesPick& pick, EngineClient& engine) {
    const uint64_t ticket = tickets_.take();
    choices_.reset();
    failure_.reset();
    emit changed();
    auto* watcher = new QFutureWatcher<core::DayChoices>(this);
    QFuture<core::DayChoices> future = engine.choices(QString::fromStdString(run.string()), pick);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, future, ticket] {
        watcher->deleteLater();
        // An answer that a later load has overtaken is dropped, so it cannot overwrite newer
        // state.
        if (!tickets_.isNewest(ticket)) return;
        QFuture<core::DayChoices> f = future;
        try {
            // The future has already finished, so this does not block; it rethrows a stored
            // exception into the handlers below.
            f.waitForFinished();
            if (f.isCanceled() || f.resultCount() == 0) return;
            choices_ = f.result();
        } catch (const EngineError& e) {
            // A future that holds an error also counts as cancelled, so only the engine's code tells.
            if (e.code() == core::EngineErrorCode::cancelled) return;
            failure_ = sentence(e);
        } catch (const std::exception& e) {
            failure_ = sentence(e);
        }
        emit changed();
    });
    // Set after connecting, so the finished signal cannot be missed.
    watcher->setFuture(future);
}

}  // namespace qm::kit
