#pragma once
// The Deflated Sharpe ratio (Bailey and López de Prado): the chance that a Sharpe ratio picked as
// the best of many trials still beats what luck alone would give the best of that many.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/messages/CorrelationSample.h"
#include "core/messages/DeflatedSharpe.h"
#include "core/records/LuckVerdict.h"

namespace qm::engine::stats {

struct DeflatedSharpeInput {
    std::span<const double> returns;        // the tested series' returns, one per period
    int64_t trials = 1;                     // trials allowed for, the tested one among them
    std::span<const double> trialSharpes;   // per-period Sharpe ratio of every trial that has one
    std::optional<double> averageCorrelation;  // between the trials' returns, when measured
};

// The record, or the reason there is none (a phrase to follow "No Deflated Sharpe: ").
struct DeflatedSharpeOutcome {
    std::optional<core::DeflatedSharpe> value;
    std::string skipped;
};

DeflatedSharpeOutcome deflatedSharpe(const DeflatedSharpeInput& in);

// The effective number of independent trials among `trials` whose returns correlate on average
// by `averageCorrelation` (clamped to 0…1): ρ + (1 − ρ) × trials.
double effectiveTrials(int64_t trials, std::optional<double> averageCorrelation);

// The Sharpe ratio the best of `effective` independent trials reaches by luck alone, when the
// trials' Sharpe ratios vary by `sharpeVariance`; 0 for a single trial, never below 0.
double expectedMaxSharpe(double sharpeVariance, double effective);

struct DeflatedSharpeTest {
    double z = 0;
    double probability = 0;
};
// The test of a per-period Sharpe ratio measured over `observations` returns with the given skew
// and (non-excess) kurtosis against `benchmarkSharpe`; nothing when the spread of the estimate is
// undefined (fewer than two observations, or a variance term not above 0).
std::optional<DeflatedSharpeTest> sharpeTest(double sharpe, double benchmarkSharpe, int64_t observations, double skew,
                                             double kurtosis);

// The engine's wording of a trial count: "1 trial", "40 trials", "1,250 trials", and when the
// trials are fewer in effect, "40 trials (about 12 independent)".
std::string trialsLabel(int64_t trials, double effective);

inline constexpr int64_t correlationSampleSize = 100;

// The average correlation between the trials' returns (trials × periods, one row per trial), over
// at most `maxSampled` trials spread evenly through the list; a pair in which either series doesn't
// vary is left out. Nothing when no pair is left.
std::optional<core::CorrelationSample> correlationSample(std::span<const double> returns, int64_t trials,
                                                         int64_t periods,
                                                         int64_t maxSampled = correlationSampleSize);

// The luck verdict of a Deflated Sharpe: not enough to tell without one.
using core::LuckVerdict;
using core::luckVerdictTitle;
LuckVerdict luckVerdict(std::optional<double> dsr);

}  // namespace qm::engine::stats
