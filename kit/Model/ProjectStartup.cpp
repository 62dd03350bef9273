/*
 * Starts the engine and, once it has answered, opens the data and then seeds the tries, each step
 * begun from the end of the one before. The status carries the outcome: ready with the engine's
 * greeting, or failed with the reason. A failed start skips the data and the tries but still sets
 * hasStarted and finishes the returned future, so a caller waiting on it is released.
 */
#include "kit/Model/ProjectStartup.h"

#include <QPromise>
#include <memory>

#include "kit/Engine/EngineClient.h"

namespace qm::kit {

ProjectStartup::ProjectStartup(EngineClient& engine, Asks asks, QObject* parent)
    : ObservedModel(parent), engine_(engine), asks_(std::move(asks)) {
    // An engine that kept stopping is not launched again by requests: the window says so and
    // offers to restart it.
    connect(&engine_, &EngineClient::availabilityChanged, this, [this] {
        if (engine_.isUnavailable() && engine_.lastCrash())
            setEngineStatus(EngineStatus::failed(QString::fromStdString(EngineError::unavailable(*engine_.lastCrash()).what())));
    });
}

QFuture<void> ProjectStartup::start() {
    if (asks_.sweep) asks_.sweep();
    // Shared because QPromise can't be copied, and the nested callbacks have to keep it alive
    // after start has returned.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> answer = done->future();
    whenDone(engine_.start(), [this, done](QFuture<core::Hello> hello) {
        try {
            hello.waitForFinished();
            // A future that ended without a value is treated as a stopped engine, since
            // hello.result() below needs one.
            if (hello.resultCount() == 0) throw EngineError::stopped();
        } catch (const std::exception& e) {
            setEngineStatus(EngineStatus::failed(QString::fromStdString(e.what())));
            if (asks_.engineFailed) asks_.engineFailed(e.what());
            setHasStarted(true);
            done->finish();
            return;
        }
        setEngineStatus(EngineStatus::ready(hello.result()));
        if (asks_.engineReplaced) asks_.engineReplaced();
        // openData and seedTries are called unchecked and must be set; the other three may be left
        // empty.
        whenDone(asks_.openData(), [this, done](QFuture<void>) {
            whenDone(asks_.seedTries(), [this, done](QFuture<void>) {
                setHasStarted(true);
                done->finish();
            });
        });
    });
    return answer;
}

}  // namespace qm::kit
