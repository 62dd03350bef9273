#pragma once
// A portfolio as the engine receives it in run and search requests: scripts as text, not paths.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/PortfolioMode.h"
#include "core/messages/PortfolioRebalance.h"
#include "core/values/Day.h"

namespace qm::core {

struct PortfolioRun {
    struct Strategy {
        std::string source;  // the script's full text
        std::map<std::string, double> params;
        int64_t weight = 0;  // parts per million of the portfolio
        std::optional<std::string> name;

        static Strategy fromJson(const JsonIn& in);
        // "source", "params" (always, {} when empty), "weight", "name" (when present)
        Json toJson() const;
        friend bool operator==(const Strategy&, const Strategy&) = default;
    };

    // Weights that change from a day on: one ppm weight per strategy, in strategy order.
    struct WeightSegment {
        Day from;
        std::vector<int64_t> weights;
        static WeightSegment fromJson(const JsonIn& in);
        Json toJson() const;  // "from", "weights"
        friend bool operator==(const WeightSegment&, const WeightSegment&) = default;
    };

    PortfolioMode mode = PortfolioMode::shared;
    std::vector<Strategy> strategies;
    std::optional<PortfolioRebalance> rebalance;
    std::optional<std::vector<WeightSegment>> weightSegments;  // "weight_segments", by day

    static PortfolioRun fromJson(const JsonIn& in);
    // "mode", "strategies", "rebalance" and "weight_segments" (each when present)
    Json toJson() const;

    friend bool operator==(const PortfolioRun&, const PortfolioRun&) = default;
};

}  // namespace qm::core
