#pragma once
// The monthly heat map: one row per year with twelve month cells and the year's total, each coloured
// on a ramp centred on zero whose reach is the 95th percentile of the returns' sizes; and the run's
// warnings grouped by code.
#include <optional>
#include <string>
#include <vector>

#include "core/run/Metrics.h"
#include "core/run/RunWarning.h"

namespace qm::kit {

struct DivergingScale {
    static constexpr double minimumLimit = 0.01;
    double limit = minimumLimit;

    DivergingScale() = default;
    explicit DivergingScale(const std::vector<double>& values);
    // The value's place on the ramp, −1 to 1; 0 for a value that is not finite.
    double position(double value) const;
    friend bool operator==(const DivergingScale&, const DivergingScale&) = default;
};

struct MonthlyGrid {
    struct Row {
        int64_t year = 0;
        std::vector<std::optional<double>> months = std::vector<std::optional<double>>(12);
        std::optional<double> total;
        friend bool operator==(const Row&, const Row&) = default;
    };
    std::vector<Row> rows;  // every year from the first to the last with a return
    DivergingScale monthScale;
    DivergingScale yearScale;

    MonthlyGrid() = default;
    MonthlyGrid(const std::vector<core::Metrics::MonthReturn>& monthly,
                const std::vector<core::Metrics::YearReturn>& yearly);
    friend bool operator==(const MonthlyGrid&, const MonthlyGrid&) = default;
};

struct WarningGroup {
    std::string code;
    std::vector<core::RunWarning> warnings;  // by date, undated last
    friend bool operator==(const WarningGroup&, const WarningGroup&) = default;
};

// Groups by code, largest group first (ties by code).
std::vector<WarningGroup> groupWarnings(const std::vector<core::RunWarning>& warnings);

}  // namespace qm::kit
