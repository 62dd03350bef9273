#pragma once
// The portfolio of a portfolio study ("portfolio" in a study's "search.json"), and the helpers that
// turn the flat axis names of a portfolio search into values per strategy. A strategy's parameter
// is named by the strategy's index counted from 0, a full stop and the parameter's name ("1.fast");
// a strategy's weight by the index, a full stop and "weight" ("0.weight"). Weight axes carry
// percents from 0 to 100; the strategies keep weights in parts per million.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "core/messages/PortfolioMode.h"
#include "core/messages/PortfolioRebalance.h"

namespace qm::core {

struct StudyPortfolio {
    struct Strategy {
        std::optional<std::string> name;
        int64_t weight = 0;  // parts per million

        static Strategy fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Strategy&, const Strategy&) = default;
    };

    struct AxisName {
        int64_t strategy = 0;
        std::string param;
        friend bool operator==(const AxisName&, const AxisName&) = default;
    };

    PortfolioMode mode = PortfolioMode::shared;
    std::vector<Strategy> strategies;
    std::optional<PortfolioRebalance> rebalance;

    // The strategy's name, or "strategy N" (N counted from 1) when it has none or the index is
    // out of range.
    std::string name(int64_t index) const;
    // "Trend · lookback" for "0.lookback"; a name that does not split comes back unchanged.
    std::string label(std::string_view axis) const;
    // "1.fast" → strategy 1, param "fast". Nothing without a full stop, or when the text before the
    // first one is not a decimal integer (optional sign). The index is not checked.
    static std::optional<AxisName> split(std::string_view axis);
    // One object of parameter values per strategy; weights, unsplittable names and indexes out of
    // range are dropped.
    std::vector<std::map<std::string, double>> split(const std::map<std::string, double>& values) const;
    // One weight per strategy in parts per million: a searched "i.weight" percent × 10,000 rounded
    // half away from zero, else the strategy's own weight.
    std::vector<int64_t> weights(const std::map<std::string, double>& values) const;
    // A searched weight in percent as parts per million, rounded half away from zero; none when
    // parts per million can't hold it (not finite, or beyond a 64-bit integer).
    static std::optional<int64_t> partsPerMillion(double percent);

    // The script files of a study folder: "script.qlm" without a portfolio, "scripts/<i>.qlm" per
    // strategy with one.
    static std::vector<std::string> scriptNames(const std::optional<StudyPortfolio>& portfolio);
    // The texts of those files. The first file that can't be read fails, naming it.
    static std::vector<std::string> scripts(const std::filesystem::path& folder, const std::optional<StudyPortfolio>& portfolio);

    static StudyPortfolio fromJson(const JsonIn& in);
    Json toJson() const;
    friend bool operator==(const StudyPortfolio&, const StudyPortfolio&) = default;
};

}  // namespace qm::core
