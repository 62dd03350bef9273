#pragma once
// The per-strategy view of a portfolio run, combined from the portfolio section of "config.json",
// the "by_strategy" rows of "summary.json", "portfolio.json", "correlation.json" and
// "strategies.csv".
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/run/EngineConfig.h"
#include "core/records/PortfolioSpec.h"
#include "core/values/Values.h"

namespace qm::core {

struct RunPortfolio {
    struct Strategy {
        int64_t index = 0;  // position in the config's strategies; the CSV files' strategy numbers
        std::string name;
        int64_t weight = 0;  // parts per million
        std::map<std::string, double> params{};
        Money pnl{};
        int64_t trades = 0;
        int64_t closed = 0;
        std::optional<double> winRate{};
        std::optional<double> cagr{};
        friend bool operator==(const Strategy&, const Strategy&) = default;
    };

    // "correlation.json"; every key required.
    struct Correlation {
        std::string basis;  // "pnl_over_equity": each strategy's daily P&L over the account's equity
        int64_t returns = 0;
        std::vector<std::vector<std::optional<double>>> matrix;  // null where undefined
        static constexpr std::string_view fileName = "correlation.json";
        static Correlation fromJson(const JsonIn& in);
        Json toJson() const;  // "basis", "returns", "matrix"
        friend bool operator==(const Correlation&, const Correlation&) = default;
    };

    // The "by_strategy" member of "summary.json".
    struct Summary {
        struct Row {
            int64_t strategy = 0;
            std::optional<std::string> name;
            int64_t weight = 0;
            int64_t pnl = 0;  // micros
            int64_t trades = 0;
            int64_t closed = 0;
            std::optional<double> winRate;
            std::optional<double> cagr;
            static Row fromJson(const JsonIn& in);
            // "strategy", "name", "weight", "pnl", "trades", "closed", "cagr", "win_rate"
            Json toJson() const;
            friend bool operator==(const Row&, const Row&) = default;
        };
        std::optional<std::vector<Row>> byStrategy;
        static Summary fromJson(const JsonIn& in);
        friend bool operator==(const Summary&, const Summary&) = default;
    };

    PortfolioMode mode = PortfolioMode::shared;
    std::vector<Strategy> strategies;
    std::optional<PortfolioSpec::Rebalance> rebalance;
    std::vector<std::vector<Money>> values;  // "strategies.csv": one list per day
    std::optional<Correlation> correlation;

    // Fails with RunFileError "config.json": "the portfolio has no mode or strategies".
    static RunPortfolio make(const EngineConfig& config, const std::optional<Summary>& summary,
                             const std::optional<PortfolioSpec>& spec, std::optional<Correlation> correlation,
                             std::vector<std::vector<Money>> values);

    // "strategies.csv": a header line, then per day a first cell and one whole number of micros per
    // strategy; empty lines and empty cells are dropped.
    static constexpr std::string_view valuesFileName = "strategies.csv";
    static std::vector<std::vector<Money>> strategyValues(const std::filesystem::path& file);
    static std::vector<std::vector<Money>> strategyValuesOf(std::string_view text);
    // The file for `values`, one line per day of `days` (as many as there are value lists).
    static std::string strategyValuesBytes(const std::vector<Day>& days, const std::vector<std::vector<Money>>& values);

    friend bool operator==(const RunPortfolio&, const RunPortfolio&) = default;
};

}  // namespace qm::core
