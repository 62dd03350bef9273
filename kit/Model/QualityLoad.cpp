/*
 * Runs a two-step load, opening the store and then asking for its report, without blocking the
 * caller. Each load takes a new generation number, and its callbacks compare that number before
 * they write, so a replaced load ends quietly.
 */
#include "kit/Model/QualityLoad.h"

#include <QFutureWatcher>
#include <QPromise>
#include <memory>

#include "kit/Engine/EngineClient.h"

namespace qm::kit {

namespace {

// Calls `done` with a value, with an error, or with neither when the future ended without a
// result, as a cancelled one can.
template <class T, class Done>
void whenQualityStepEnds(QObject* context, QFuture<T> future, Done done) {
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, future, done]() mutable {
        watcher->deleteLater();
        std::optional<T> value;
        std::optional<std::string> error;
        try {
            future.waitForFinished();
            if (future.resultCount() > 0) value = future.result();
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "An unknown error occurred.";
        }
        done(std::move(value), std::move(error));
    });
    // The future is set after the signal is connected, so an end that comes early isn't missed.
    watcher->setFuture(future);
}

}  // namespace

std::string QualityLoad::sentence(std::string text) {
    if (text.empty()) return text;
    // Only an ASCII letter is raised, so a multi-byte first character stays intact.
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    if (text.back() != '.') text += '.';
    return text;
}

void QualityLoad::cancel() {
    // Raising the number shuts out callbacks that cancelling the future can't hold back.
    ++generation_;
    running_.cancel();
}

QFuture<void> QualityLoad::load(const std::filesystem::path& store, const std::string& fingerprint) {
    cancel();
    const uint64_t generation = generation_;
    // Read before the reset, so `changed` is emitted only when a shown report or failure goes
    // away.
    const bool wasLoading = loading();
    quality_.reset();
    failure_.reset();
    if (!wasLoading) emit changed();

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Writes the outcome only while this is still the newest load.
    auto finish = [this, generation, promise](std::optional<core::QualityReport> report,
                                              std::optional<std::string> error) {
        if (generation == generation_ && (report || error)) {
            quality_ = std::move(report);
            if (!quality_) failure_ = sentence(*error);
            emit changed();
        }
        promise->finish();
    };
    auto opening = engine_.ensureOpen(QString::fromStdString(store.string()), fingerprint);
    running_ = QFuture<void>(opening);
    whenQualityStepEnds(this, opening, [this, generation, finish](std::optional<core::OpenInfo> open,
                                                                  std::optional<std::string> error) {
        // A failed opening passes its error on; a load overtaken meanwhile just ends its promise.
        if (!open || generation != generation_) return finish(std::nullopt, std::move(error));
        auto asking = engine_.quality(std::nullopt);
        // From here `cancel` must reach the second request.
        running_ = QFuture<void>(asking);
        whenQualityStepEnds(this, asking, finish);
    });
    return promise->future();
}

}  // namespace qm::kit
