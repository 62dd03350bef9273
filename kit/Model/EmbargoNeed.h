#pragma once
// How many trading days a lockbox's embargo should hold back for a project's scripts: each
// script's lookback plus how long it holds a position, the largest of them.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/messages/ScriptCheck.h"

namespace qm::kit {

struct EmbargoNeed {
    // Bars held when a script declares no maximum.
    static constexpr int64_t assumedHolding = 20;

    std::string script;
    int64_t lookback = 0;
    int64_t holding = 0;
    bool holdingAssumed = false;
    bool rebalancePeriod = false;  // the holding is the rebalance period, in trading days
    std::optional<int64_t> sessionBars;
    int64_t lookbackBars = 0;
    int64_t lookbackDays = 0;

    // Trading days this need spans: daily data lookback + holding; intraday data the sessions
    // the bars fill (rounded up), plus lookback days, plus a rebalance period, plus one.
    // Counts below zero count as zero; a sum past the largest int64_t is held there.
    int64_t days() const;

    // The need of the script that needs the most days (the name that sorts first among equals);
    // nothing when no check reports a lookback.
    static std::optional<EmbargoNeed> of(const std::vector<std::pair<std::string, core::ScriptCheck>>& checks,
                                         std::optional<int64_t> sessionBars);

    friend bool operator==(const EmbargoNeed&, const EmbargoNeed&) = default;
};

}  // namespace qm::kit
