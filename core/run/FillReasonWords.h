#pragma once
// The plain-language name of a fill reason, as the trade tables and the run's report show it.
#include <string_view>

#include "core/run/FillReason.h"

namespace qm::core {

// "Stop loss" for STOP, "Sold to rebalance" for TRIM.
std::string_view fillReasonWords(FillReason reason);

}  // namespace qm::core
