#pragma once
// The rules a finished run followed, as the Assumptions tab lists them: each with a title, a
// symbol, a short line, a full sentence and the diagram that draws it, built from the run folder's
// assumptions, manifest, summary and configuration. Never fails: what a folder lacks is left out.
#include <optional>
#include <string>
#include <vector>

#include "core/run/RunFolder.h"

namespace qm::kit {

struct Assumption {
    enum class Diagram { none, fill, sameBar, totalLoss, haircuts, volume };
    std::string title;
    std::string symbol;
    std::string shortText;
    std::string text;
    Diagram diagram = Diagram::none;
    bool stopFirst = false;              // sameBar
    std::vector<std::pair<std::string, double>> haircuts{};  // label, cut as a fraction
    std::optional<double> volumeCap{};     // volume, a fraction
    core::FillTiming fill = core::FillTiming::nextOpen;
    friend bool operator==(const Assumption&, const Assumption&) = default;
};

namespace AssumptionList {

// The whole list in order.
std::vector<Assumption> of(const core::RunFolder& run);
// "Weights by date" from a portfolio's raw "weight_segments" (nothing when not a non-empty array).
std::optional<Assumption> weightsByDate(const core::Json& portfolio);
// The strategy-depth entries of a run's configuration: rebalancing, adding and scaling out of each
// strategy, then the sleeves' rebalancing and weights by date of a portfolio.
std::vector<Assumption> depth(const core::EngineConfig& config);
// The full sentences of the Futures and Forex entries for the run's account.
std::string futuresText(const std::optional<core::Account>& account);
std::string forexText(const std::optional<core::Account>& account);
// An "and" list in the user's locale.
std::string andList(const std::vector<std::string>& items);

}  // namespace AssumptionList
}  // namespace qm::kit
