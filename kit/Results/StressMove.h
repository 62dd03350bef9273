#pragma once
// How one figure moved under each stress test, for the stress chart, and the range the chart spans.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/results/Distribution.h"
#include "core/results/StressTests.h"

namespace qm::kit {

// The figure a stress chart shows. The texts are the application's own.
enum class StressMetric { cagr, sharpe, maxDrawdown };

struct StressMetrics {
    static constexpr std::array<std::pair<StressMetric, std::string_view>, 3> all{{
        {StressMetric::cagr, "cagr"},
        {StressMetric::sharpe, "sharpe"},
        {StressMetric::maxDrawdown, "maxDrawdown"},
    }};
    static std::string_view rawValue(StressMetric m);
    // Nothing for any other text.
    static std::optional<StressMetric> fromRawValue(std::string_view text);

    static std::optional<double> of(StressMetric m, const core::RandomEntries::Figures& f);
    static std::optional<double> of(StressMetric m, const core::StressTests::Window& w);
};

struct StressMove {
    enum class Test { costs, late, missed, starts };

    Test test = Test::costs;
    std::optional<double> value;  // the figure under stress: the rerun's, or the median run's
    std::optional<double> base;   // the unstressed figure
    std::optional<core::Distribution> spread;  // missed and starts only
    std::vector<double> runs;                  // every run's figure that exists (missed and starts)
    std::optional<std::string> reason;

    // At most one move per test, in the order costs, late, missed, starts; a test with neither a
    // figure nor a reason gives none.
    static std::vector<StressMove> of(const core::StressTests& result, StressMetric metric);
    // The chart's range over the run's figure and the moves' values, bases, spread ends (q05, q95)
    // and runs, finite values only, padded by 5% (0...1 when there are none).
    static std::pair<double, double> domain(const std::vector<StressMove>& moves, std::optional<double> run);

    friend bool operator==(const StressMove&, const StressMove&) = default;
};

}  // namespace qm::kit
