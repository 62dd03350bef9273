/*
 * Tests a return series' Sharpe ratio against the level that luck alone would give the best of
 * many trials. deflatedSharpe drives the work: the trial count and average correlation become an
 * effective count, that count and the variance of the trials' Sharpe ratios become a benchmark,
 * and sharpeTest weighs the series against it using the series' own skew and kurtosis.
 * correlationSample runs separately and yields an average correlation of the kind that input
 * takes. Unusable data comes back as an empty optional or a skip reason, while a mis-sized matrix
 * throws.
 */
#include "engine/stats/DeflatedSharpe.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/stats/Normal.h"
#include "engine/stats/Series.h"

namespace qm::engine::stats {

namespace {

constexpr double kEulerGamma = 0.5772156649015329;

std::string dsrGrouped(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // With 1250, three digits remain at i = 1, so the comma lands before the 2; i > 0 keeps
        // 123 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

}  // namespace

double effectiveTrials(int64_t trials, std::optional<double> averageCorrelation) {
    const double n = static_cast<double>(std::max<int64_t>(trials, 1));
    if (!averageCorrelation || !std::isfinite(*averageCorrelation)) return n;
    const double rho = std::clamp(*averageCorrelation, 0.0, 1.0);
    // 40 trials at ρ = 0.7 count as 0.7 + 0.3 × 40 = 12.7; at ρ = 1 they collapse to one.
    return rho + (1 - rho) * n;
}

double expectedMaxSharpe(double sharpeVariance, double effective) {
    // Written as negations so that NaN also ends here.
    if (!(effective > 1) || !(sharpeVariance > 0)) return 0;
    // For 2 effective trials the quantiles are taken at 0.5 and about 0.816, giving 0 and 0.90, so
    // z is about 0.52.
    const double z = (1 - kEulerGamma) * normalQuantile(1 - 1 / effective) +
                     kEulerGamma * normalQuantile(1 - 1 / (effective * std::exp(1.0)));
    const double v = std::sqrt(sharpeVariance) * z;
    // An effective count just above 1 makes z negative (about −0.32 at 1.1), which is held at 0.
    return std::isfinite(v) && v > 0 ? v : 0;
}

std::optional<DeflatedSharpeTest> sharpeTest(double sharpe, double benchmarkSharpe, int64_t observations, double skew,
                                             double kurtosis) {
    if (observations < 2) return std::nullopt;
    // Population moments satisfy kurtosis ≥ 1 + skew², so this is at least (1 − skew × sharpe /
    // 2)² before rounding; excess kurtosis would break that.
    const double spread = 1 - skew * sharpe + (kurtosis - 1) / 4 * sharpe * sharpe;
    if (!(spread > 0) || !std::isfinite(spread)) return std::nullopt;
    DeflatedSharpeTest t;
    // A Sharpe ratio of 0.1 against 0 over 101 normal returns (skew 0, kurtosis 3) gives 0.1 × 10
    // / √1.005, about 0.998.
    t.z = (sharpe - benchmarkSharpe) * std::sqrt(static_cast<double>(observations - 1)) / std::sqrt(spread);
    if (!std::isfinite(t.z)) return std::nullopt;
    t.probability = normalCdf(t.z);
    return t;
}

std::string trialsLabel(int64_t trials, double effective) {
    std::string label = dsrGrouped(trials) + (trials == 1 ? " trial" : " trials");
    const int64_t independent = static_cast<int64_t>(std::llround(effective));
    // The comparison uses the rounded count: 39.6 of 40 adds nothing, 12.7 reads as 13.
    if (independent < trials) label += " (about " + dsrGrouped(std::max<int64_t>(independent, 1)) + " independent)";
    return label;
}

DeflatedSharpeOutcome deflatedSharpe(const DeflatedSharpeInput& in) {
    DeflatedSharpeOutcome out;
    const auto sr = periodSharpe(in.returns);
    if (!sr) {
        out.skipped = "it needs at least two returns that vary";
        return out;
    }
    if (in.trials < 1) {
        out.skipped = "no trial was counted";
        return out;
    }
    // Skew and kurtosis from the population moments of the returns.
    const double m = mean(in.returns);
    double m2 = 0, m3 = 0, m4 = 0;
    for (double r : in.returns) {
        const double d = r - m;
        m2 += d * d;
        m3 += d * d * d;
        m4 += d * d * d * d;
    }
    const double n = static_cast<double>(in.returns.size());
    m2 /= n;
    m3 /= n;
    m4 /= n;
    core::DeflatedSharpe d;
    d.sharpe = *sr;
    d.observations = static_cast<int64_t>(in.returns.size());
    d.skew = m3 / std::pow(m2, 1.5);
    d.kurtosis = m4 / (m2 * m2);
    d.trials = in.trials;
    d.averageCorrelation = in.averageCorrelation;
    // A deviation of 0 or NaN makes the benchmark 0, so the series is then tested against zero.
    const double sd = sampleDeviation(in.trialSharpes);
    d.sharpeVariance = sd * sd;
    d.effectiveTrials = effectiveTrials(in.trials, in.averageCorrelation);
    d.trialsLabel = trialsLabel(in.trials, d.effectiveTrials);
    d.expectedMaxSharpe = expectedMaxSharpe(d.sharpeVariance, d.effectiveTrials);
    const auto test = sharpeTest(d.sharpe, d.expectedMaxSharpe, d.observations, d.skew, d.kurtosis);
    if (!test || !std::isfinite(d.skew) || !std::isfinite(d.kurtosis)) {
        out.skipped = "the returns’ skew and kurtosis leave the spread of their Sharpe ratio undefined";
        return out;
    }
    d.z = test->z;
    d.dsr = test->probability;
    out.value = d;
    return out;
}

std::optional<core::CorrelationSample> correlationSample(std::span<const double> returns, int64_t trials,
                                                         int64_t periods, int64_t maxSampled) {
    // Negative counts are refused first, since the casts to size_t would wrap them into huge
    // values.
    if (trials < 0 || periods < 0 || static_cast<size_t>(trials) * static_cast<size_t>(periods) != returns.size())
        throw std::invalid_argument("the returns must hold one row of periods per trial");
    const int64_t sampled = std::min(trials, std::max<int64_t>(maxSampled, 0));
    const size_t n = static_cast<size_t>(periods);
    // Each sampled series centred and scaled to length 1, so a correlation is a dot product.
    std::vector<std::vector<double>> unit;
    for (int64_t k = 0; k < sampled; ++k) {
        // Spreads the picks without repeats, as sampled never exceeds trials: 100 of 250 takes
        // rows 0, 2, 5, 7 and so on.
        const size_t row = static_cast<size_t>(k * trials / sampled);
        const auto series = returns.subspan(row * n, n);
        // A constant series has length 0 once centred, and the scaling below would divide by it.
        if (!varies(series)) continue;
        const double m = mean(series);
        std::vector<double> v(n);
        double length = 0;
        for (size_t t = 0; t < n; ++t) {
            v[t] = series[t] - m;
            length += v[t] * v[t];
        }
        length = std::sqrt(length);
        for (double& x : v) x /= length;
        unit.push_back(std::move(v));
    }
    int64_t pairs = 0;
    double sum = 0;
    for (size_t a = 0; a < unit.size(); ++a) {
        for (size_t b = a + 1; b < unit.size(); ++b) {
            double dot = 0;
            for (size_t t = 0; t < n; ++t) dot += unit[a][t] * unit[b][t];
            // Rounding can push the dot product of two unit vectors slightly past ±1.
            sum += std::clamp(dot, -1.0, 1.0);
            ++pairs;
        }
    }
    if (pairs == 0) return std::nullopt;
    // The sampled count includes rows skipped as constant; the average covers just the pairs
    // compared.
    return core::CorrelationSample{sampled, pairs, sum / static_cast<double>(pairs)};
}

LuckVerdict luckVerdict(std::optional<double> dsr) {
    return dsr ? core::luckVerdictOfDeflatedSharpe(*dsr) : LuckVerdict::notEnough;
}

}  // namespace qm::engine::stats
