#pragma once
// A project window's start: its engine started (or why it could not be), then its data opened
// and its tries seeded, and the engine's status as it goes. Notifies changed("engineStatus") and
// changed("hasStarted").
#include <QFuture>
#include <functional>
#include <string>

#include "kit/App/EngineStatus.h"
#include "kit/Model/Observed.h"

namespace qm::kit {

class EngineClient;

class ProjectStartup : public ObservedModel {
    Q_OBJECT
public:
    // What the start asks of the window, in its order.
    struct Asks {
        // Before the engine starts: what the project's last window left that this one can't use.
        std::function<void()> sweep;
        // The engine could not start: why.
        std::function<void(const std::string& reason)> engineFailed;
        // The engine started anew: what belonged to an engine that ended goes.
        std::function<void()> engineReplaced;
        std::function<QFuture<void>()> openData;
        std::function<QFuture<void>()> seedTries;
    };

    // `engine` outlives the start. An engine that keeps stopping turns the status to failed.
    ProjectStartup(EngineClient& engine, Asks asks, QObject* parent = nullptr);

    // Starts the engine, then opens the data and seeds the tries; finishes once the window has
    // started, however the engine's start went.
    QFuture<void> start();

    QM_OBSERVED(EngineStatus, engineStatus, setEngineStatus);
    QM_OBSERVED(bool, hasStarted, setHasStarted) = false;

private:
    EngineClient& engine_;
    const Asks asks_;
};

}  // namespace qm::kit
