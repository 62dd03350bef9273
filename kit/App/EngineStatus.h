#pragma once
// An engine connection's state as windows show it: starting, ready with the engine's hello, or
// failed with the message shown to the user.
#include <QString>
#include <optional>

#include "core/protocol/Hello.h"

namespace qm::kit {

struct EngineStatus {
    enum class State { starting, ready, failed };
    State state = State::starting;
    std::optional<core::Hello> hello;  // when ready
    QString message;                   // when failed

    static EngineStatus starting() { return {}; }
    static EngineStatus ready(core::Hello hello) { return {State::ready, std::move(hello), {}}; }
    static EngineStatus failed(QString message) { return {State::failed, std::nullopt, std::move(message)}; }

    // The one line the welcome window shows.
    QString line() const;

    friend bool operator==(const EngineStatus&, const EngineStatus&) = default;
};

}  // namespace qm::kit
