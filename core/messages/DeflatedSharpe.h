#pragma once
// The test of a Sharpe ratio after allowing for how many trials were made to find it.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"

namespace qm::core {

struct DeflatedSharpe {
    double sharpe = 0;        // per return period, not annualised
    int64_t observations = 0;  // "n_obs"
    double skew = 0;
    double kurtosis = 0;
    int64_t trials = 0;  // "n_trials"
    std::optional<double> averageCorrelation;  // "avg_correlation"
    double sharpeVariance = 0;  // "sharpe_variance"
    std::string trialsLabel;    // "n_trials_label": shown in place of the count
    double effectiveTrials = 0;  // "n_eff"
    double expectedMaxSharpe = 0;  // "sr0", per period
    double z = 0;
    double dsr = 0;

    static DeflatedSharpe fromJson(const JsonIn& in);
    // Keys in field order; "avg_correlation" only when present.
    Json toJson() const;

    friend bool operator==(const DeflatedSharpe&, const DeflatedSharpe&) = default;
};

}  // namespace qm::core
