#pragma once
// A portfolio file ("qlm-portfolio", version 1): the strategies run together, their weights and
// how sleeves rebalance. A portfolio run keeps the file it ran as its "portfolio.json".
// Read strictly: every object holds only its own keys.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/PortfolioMode.h"
#include "core/messages/PortfolioRebalance.h"

namespace qm::core {

struct PortfolioSpec {
    struct Strategy {
        std::string script;  // relative to the portfolio file's folder, "/"-separated
        std::map<std::string, double> params;
        int64_t weight = 0;  // parts per million
        std::optional<std::string> name;

        static Strategy fromJson(const JsonIn& in);
        // "script", "params" (when not empty), "weight", "name" (when present)
        Json toJson() const;
        friend bool operator==(const Strategy&, const Strategy&) = default;
    };
    using Rebalance = PortfolioRebalance;

    static constexpr std::string_view format = "qlm-portfolio";
    static constexpr int64_t version = 1;
    static constexpr std::string_view fileExtension = "qlmp";

    PortfolioMode mode = PortfolioMode::shared;
    std::vector<Strategy> strategies;
    std::optional<Rebalance> rebalance;

    int64_t totalWeight() const {
        int64_t sum = 0;
        for (const auto& s : strategies) sum += s.weight;
        return sum;
    }

    static PortfolioSpec fromJson(const JsonIn& in);
    // "format", "version", "mode", "strategies", "rebalance" (when present)
    Json toJson() const;
    // The file's bytes: pretty-printed with sorted keys, "/" unescaped, one final newline.
    std::string encoded() const;
    friend bool operator==(const PortfolioSpec&, const PortfolioSpec&) = default;
};

}  // namespace qm::core
