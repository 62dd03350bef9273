#include "engine/stats/ReturnFitness.h"

#include <cmath>

#include "engine/lang/Fitness.h"
#include "engine/stats/Series.h"

namespace qm::engine::stats {

std::map<std::string, double> returnMeasures(std::span<const double> returns, int64_t periodsPerYear) {
    std::map<std::string, double> m;
    if (returns.empty() || periodsPerYear < 1) return m;
    const double root = std::sqrt(static_cast<double>(periodsPerYear));
    auto put = [&](const char* name, double v) {
        if (std::isfinite(v)) m[name] = v;
    };
    double growth = 1, peak = 1, worst = 0, squares = 0;
    for (double r : returns) {
        growth *= 1 + r;
        if (growth > peak) peak = growth;
        const double dd = growth / peak - 1;
        worst = std::min(worst, dd);
        squares += (100 * dd) * (100 * dd);
    }
    // The ulcer index counts the starting value too, as a run's does its first day.
    const double ulcer = std::sqrt(squares / static_cast<double>(returns.size() + 1));
    put("total_return", growth - 1);
    std::optional<double> cagr;
    if (growth > 0) {
        cagr = std::pow(growth, static_cast<double>(periodsPerYear) / static_cast<double>(returns.size())) - 1;
        put("cagr", *cagr);
    }
    put("max_drawdown", -worst);
    put("ulcer", ulcer);
    if (cagr && worst < 0) put("mar", *cagr / -worst);
    if (cagr && ulcer > 0) put("upi", *cagr * 100 / ulcer);
    put("volatility", sampleDeviation(returns) * root);
    if (auto s = periodSharpe(returns)) put("sharpe", *s * root);
    double downside = 0;
    bool lost = false;
    for (double r : returns) {
        if (r < 0) {
            lost = true;
            downside += r * r;
        }
    }
    if (lost) put("sortino", mean(returns) / std::sqrt(downside / static_cast<double>(returns.size())) * root);
    return m;
}

std::optional<double> returnFitness(const core::SearchFitness& fitness, std::span<const double> returns,
                                    int64_t periodsPerYear) {
    const auto measures = returnMeasures(returns, periodsPerYear);
    if (!fitness.isFormula()) {
        auto it = measures.find(fitness.text());
        if (it == measures.end()) return std::nullopt;
        return it->second;
    }
    return lang::evaluateFitness(fitness.text(), measures);
}

}  // namespace qm::engine::stats
