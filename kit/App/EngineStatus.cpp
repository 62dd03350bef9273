/*
 * Turns an engine connection's state into the welcome line, and relies on a hello being present
 * when ready.
 */
#include "kit/App/EngineStatus.h"

namespace qm::kit {

QString EngineStatus::line() const {
    switch (state) {
        case State::starting: return QStringLiteral("Starting the engine…");
        case State::ready: return QStringLiteral("The engine is ready (%1).").arg(QString::fromStdString(hello->engine));
        case State::failed: return message;
    }
    return {};
}

}  // namespace qm::kit
