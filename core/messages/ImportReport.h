#pragma once
// What an import, update or sample-data generation did.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/ImportIssue.h"
#include "core/values/Currency.h"

namespace qm::core {

struct ImportReport {
    std::vector<ImportIssue> issues;
    int64_t securities = 0;  // "n_securities"
    int64_t bars = 0;        // "n_bars"
    int64_t actions = 0;     // "n_actions"
    std::optional<int64_t> rolls;            // "n_rolls"
    std::optional<int64_t> futuresLeftOut;   // "n_futures_left_out"
    std::optional<int64_t> forexLeftOut;     // "n_forex_left_out"
    std::optional<std::vector<Currency>> currencies;
    std::optional<int64_t> forex;            // "n_forex"
    std::optional<int64_t> rates;            // "n_rates"
    std::optional<int64_t> barMinutes;       // "bar_minutes"
    std::optional<int64_t> sessions;         // "n_sessions"
    std::optional<int64_t> outsideSessions;  // "n_outside_sessions"

    std::vector<ImportIssue> warnings() const { return issuesOf(issues, Severity::warning); }
    std::vector<ImportIssue> errors() const { return issuesOf(issues, Severity::error); }

    static ImportReport fromJson(const JsonIn& in);
    // Keys in field order; absent counts left out.
    Json toJson() const;

    friend bool operator==(const ImportReport&, const ImportReport&) = default;
};

}  // namespace qm::core
