#pragma once
// The `when` condition of a day split: one expression evaluated in market context (named tickers,
// the data's series of a named ticker, the run's params, the run script's market-level bindings),
// checked with spans into its own text.
#include <string>
#include <string_view>
#include <vector>

#include "core/messages/Diagnostic.h"

namespace qm::engine::lang {

struct ConditionCheck {
    bool ok = false;
    std::vector<core::Diagnostic> diagnostics;  // spans into the condition text
    // The condition as the filter of a scan that declares the params and holds the script's
    // market-level bindings: the text an evaluation compiles.
    std::string program;
};

// `script` is the run's script text; its bindings that read no security of their own (only named
// tickers, params and constants) may be named in the condition. Naming one of its other bindings
// is NEEDS_SECURITY, as reading a security's own bars is.
ConditionCheck checkCondition(std::string_view condition, const std::vector<std::string>& paramNames,
                              std::string_view script = {});

}  // namespace qm::engine::lang
