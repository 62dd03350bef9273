/*
 * Copies the warnings of a script check into run warnings, leaving out diagnostics of any other
 * severity.
 */
#include "engine/sim/ScriptWarnings.h"

namespace qm::engine::sim {

std::vector<core::RunWarning> scriptWarnings(const core::ScriptCheck& check) {
    std::vector<core::RunWarning> out;
    for (const auto& d : check.diagnostics) {
        if (d.severity != core::Severity::warning) continue;
        core::RunWarning w;
        w.code = d.code;
        // Without a positive line number the message goes in unprefixed.
        w.message = d.span.line > 0 ? "line " + std::to_string(d.span.line) + ": " + d.message : d.message;
        out.push_back(std::move(w));
    }
    return out;
}

}  // namespace qm::engine::sim
