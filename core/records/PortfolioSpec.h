#pragma once
// A portfolio file (".qlmp", format "qlm-portfolio", version 1): several strategy scripts of one
// project run together, on one account's cash or each on its own sleeve. The same record is what a
// portfolio run keeps as its "portfolio.json".
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/PortfolioMode.h"
#include "core/messages/PortfolioRebalance.h"

namespace qm::core {

struct PortfolioSpec {
    static constexpr const char* format = "qlm-portfolio";
    static constexpr int64_t version = 1;
    static constexpr const char* fileExtension = "qlmp";
    // How many strategies a portfolio runs.
    static constexpr int minStrategies = 2;
    static constexpr int maxStrategies = 8;

    using Rebalance = PortfolioRebalance;

    struct Strategy {
        // The script, relative to the folder of the portfolio file ("../scripts/trend.qlm").
        std::string script;
        // Values overriding the script's own parameter values.
        std::map<std::string, double> params;
        int64_t weight = 0;  // parts per million
        std::optional<std::string> name;

        // Strict: "script" and "weight" required, "params" and "name" optional.
        static Strategy fromJson(const JsonIn& in);
        // "params" only when not empty, "name" only when present.
        Json toJson() const;

        friend bool operator==(const Strategy&, const Strategy&) = default;
    };

    PortfolioMode mode = PortfolioMode::shared;
    // In a shared pool, also the funding order.
    std::vector<Strategy> strategies;
    // Absent: the sleeves never rebalance.
    std::optional<Rebalance> rebalance;

    // The sum of the weights, in parts per million; held at the ends of the 64-bit range rather
    // than wrapping.
    int64_t totalWeight() const;

    // Strict at every level. A wrong format or version fails at the top with
    // "not a version 1 portfolio (<format> <version>)".
    static PortfolioSpec fromJson(const JsonIn& in);
    Json toJson() const;

    // The file's bytes: pretty-printed, keys sorted, slashes unescaped, one final line feed.
    std::string encoded() const;
    static PortfolioSpec decoded(std::string_view bytes);

    friend bool operator==(const PortfolioSpec&, const PortfolioSpec&) = default;
};

}  // namespace qm::core
