/*
 * Asks the engine for a run's funnel and stores the answer or a failure sentence, signalling once
 * when cleared and again when either is stored. A ticket taken at the start decides on arrival
 * whether the answer still counts.
 */
#include "kit/Results/FunnelLoad.h"

#include <QFutureWatcher>

#include "kit/Engine/EngineClient.h"
#include "kit/Engine/EngineError.h"
#include "kit/Results/ChoicesLoad.h"

namespace qm::kit {

void FunnelLoad::load(const std::filesystem::path& run, EngineClient& engine) {
    const uint64_t ticket = tickets_.take();
    funnel_.reset();
    failure_.reset();
    emit changed();
    auto* watcher = new QFutureWatcher<core::ChoicesFunnel>(this);
    QFuture<core::ChoicesFunnel> future = engine.choicesFunnel(QString::fromStdString(run.string()));
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, future, ticket] {
        watcher->deleteLater();
        if (!tickets_.isNewest(ticket)) return;
        QFuture<core::ChoicesFunnel> f = future;
        try {
            // Rethrows the request's failure. It has to come before the count check, or a failed
            // request would pass for one without a result.
            f.waitForFinished();
            if (f.resultCount() == 0) return;
            funnel_ = f.result();
        } catch (const EngineError& e) {
            if (e.code() == core::EngineErrorCode::cancelled) return;
            failure_ = ChoicesLoad::sentence(e);
        } catch (const std::exception& e) {
            failure_ = ChoicesLoad::sentence(e);
        }
        emit changed();
    });
    // Set after connecting, so that the finish signal of an already completed future isn't missed.
    watcher->setFuture(future);
}

}  // namespace qm::kit
