#pragma once
// The `when` condition of a day split: one expression evaluated in market context (named tickers,
// the data's series of a named ticker, the run's params), checked with spans into its own text.
#include <string>
#include <string_view>
#include <vector>

#include "core/messages/Diagnostic.h"

namespace qm::engine::lang {

struct ConditionCheck {
    bool ok = false;
    std::vector<core::Diagnostic> diagnostics;  // spans into the condition text
};

ConditionCheck checkCondition(std::string_view condition, const std::vector<std::string>& paramNames);

}  // namespace qm::engine::lang
