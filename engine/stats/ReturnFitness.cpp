/*
 * Reduces period returns to running totals and derives performance figures from them, either all
 * of them by name or the single number a search's fitness asks for. The constructor settles which
 * measures the fitness reads; each run is then summed by `piece`, the sums are combined by `join`,
 * and `fitness` passes the result to `measures`. Enum order and name table must agree, since both
 * are indexed by the same number. After construction a meter is only read.
 */
#include "engine/stats/ReturnFitness.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/lang/Fitness.h"

namespace qm::engine::stats {

namespace {

// The measure names in the order of the meter's measures.
constexpr std::array<const char*, 9> kMeterNames = {"cagr",         "total_return", "volatility", "sharpe", "sortino",
                                                    "max_drawdown", "mar",          "ulcer",      "upi"};

}  // namespace

// An empty run yields the default piece, which changes nothing when joined. A return of -1 sets
// the growth to 0 for good, and the yearly rate is then left out.
ReturnFitnessMeter::Piece ReturnFitnessMeter::piece(std::span<const double> returns) {
    Piece p;
    p.count = static_cast<double>(returns.size());
    for (double r : returns) {
        p.sum += r;
        p.squares += r * r;
        if (r < 0) {
            p.lost = true;
            p.downside += r * r;
        }
        p.growth *= 1 + r;
        p.largest = std::max(p.largest, std::fabs(r));
    }
    return p;
}

// Every field combines by sum, product, maximum or "or", so the order of joining matters only for
// rounding; path measures can't be had this way.
ReturnFitnessMeter::Piece ReturnFitnessMeter::join(const Piece& a, const Piece& b) {
    Piece p;
    p.count = a.count + b.count;
    p.sum = a.sum + b.sum;
    p.squares = a.squares + b.squares;
    p.downside = a.downside + b.downside;
    p.growth = a.growth * b.growth;
    p.largest = std::max(a.largest, b.largest);
    p.lost = a.lost || b.lost;
    return p;
}

// The body reads `fitness_`, as the parameter has been moved from.
ReturnFitnessMeter::ReturnFitnessMeter(core::SearchFitness fitness, int64_t periodsPerYear)
    : fitness_(std::move(fitness)), periodsPerYear_(periodsPerYear) {
    if (!fitness_.isFormula()) {
        const std::string name = fitness_.text();
        for (size_t i = 0; i < kMeterNames.size(); ++i) needed_[i] = name == kMeterNames[i];
    } else {
        // The names the formula reads, word by word.
        const std::string text = fitness_.text();
        size_t i = 0;
        while (i < text.size()) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            // Whole words are compared, so `2*sharpe` marks sharpe but `my_sharpe` doesn't.
            if (std::isalpha(c) || c == '_') {
                size_t j = i;
                while (j < text.size() &&
                       (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
                    ++j;
                const std::string word = text.substr(i, j - i);
                for (size_t k = 0; k < kMeterNames.size(); ++k)
                    if (word == kMeterNames[k]) needed_[k] = true;
                i = j;
            } else {
                ++i;
            }
        }
    }
    // MAR and UPI divide by figures that come from the walk, so they need it as well.
    needsPath_ = needed_[maxDrawdown] || needed_[mar] || needed_[ulcer] || needed_[upi];
}

// `joined` must describe exactly the returns in `runs`: the count comes from one and the walk from
// the other. Measures that can't be computed stay empty.
ReturnFitnessMeter::Values ReturnFitnessMeter::measures(const Piece& joined, std::span<const std::span<const double>> runs,
                                                        bool path) const {
    Values v;
    if (joined.count < 1 || periodsPerYear_ < 1) return v;
    auto put = [&](Measure m, double x) {
        if (std::isfinite(x)) v[m] = x;
    };
    const double root = std::sqrt(static_cast<double>(periodsPerYear_));
    const double n = joined.count;
    const double mean = joined.sum / n;
    put(totalReturn, joined.growth - 1);
    // Growth of 1.21 over 504 periods at 252 a year is 1.21^0.5 - 1, or 10% a year.
    if (joined.growth > 0) put(cagr, std::pow(joined.growth, static_cast<double>(periodsPerYear_) / n) - 1);
    if (n >= 2) {
        // Rounding can push the difference slightly below 0, whose root would be NaN. For returns
        // 0.01 and 0.03: (0.001 - 0.04 × 0.02) / 1 = 0.0002.
        const double variance = std::max(0.0, (joined.squares - joined.sum * mean) / (n - 1));
        const double sd = std::sqrt(variance);
        put(volatility, sd * root);
        // Rounding noise in the sums is no variation.
        if (sd > 1e-6 * joined.largest) put(sharpe, mean / sd * root);
    }
    // The squared losses are averaged over all periods, not just the losing ones.
    if (joined.lost) put(sortino, mean / std::sqrt(joined.downside / n) * root);
    if (path) {
        // The peak starts at 1, so a loss in the first period already counts as a fall. Value and
        // peak carry over from run to run, so the order of runs matters. Returns of 0.10 and -0.20
        // give 1.1, then 0.88, a fall of 20%.
        double value = 1, peak = 1, worst = 0, squares = 0;
        for (auto run : runs) {
            for (double r : run) {
                value *= 1 + r;
                if (value > peak) peak = value;
                const double dd = value / peak - 1;
                worst = std::min(worst, dd);
                squares += (100 * dd) * (100 * dd);
            }
        }
        // The ulcer index counts the starting value too, as a run's does its first day.
        const double ulcerIndex = std::sqrt(squares / (n + 1));
        put(maxDrawdown, -worst);
        put(ulcer, ulcerIndex);
        if (v[cagr] && worst < 0) put(mar, *v[cagr] / -worst);
        // The ulcer index is in percentage points, so the yearly rate is scaled to match.
        if (v[cagr] && ulcerIndex > 0) put(upi, *v[cagr] * 100 / ulcerIndex);
    }
    return v;
}

std::optional<double> ReturnFitnessMeter::fitness(const Piece& joined, std::span<const std::span<const double>> runs) const {
    const Values v = measures(joined, runs, needsPath_);
    if (!fitness_.isFormula()) {
        for (size_t i = 0; i < measureCount; ++i)
            if (needed_[i]) return v[i];
        return std::nullopt;
    }
    std::map<std::string, double> named;
    // A missing measure is left out of the map rather than passed as 0.
    for (size_t i = 0; i < measureCount; ++i)
        if (needed_[i] && v[i]) named[kMeterNames[i]] = *v[i];
    return lang::evaluateFitness(fitness_.text(), named);
}

std::map<std::string, double> returnMeasures(std::span<const double> returns, int64_t periodsPerYear) {
    // The preset is arbitrary: `measures` doesn't consult the fitness, and passing true for the
    // path fills in the drawdown figures too.
    const ReturnFitnessMeter meter(core::SearchFitness::preset(core::SearchFitness::Preset::sharpe), periodsPerYear);
    const std::span<const double> runs[] = {returns};
    const auto v = meter.measures(ReturnFitnessMeter::piece(returns), runs, true);
    std::map<std::string, double> out;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i]) out[kMeterNames[i]] = *v[i];
    return out;
}

std::optional<double> returnFitness(const core::SearchFitness& fitness, std::span<const double> returns,
                                    int64_t periodsPerYear) {
    const ReturnFitnessMeter meter(fitness, periodsPerYear);
    const std::span<const double> runs[] = {returns};
    return meter.fitness(ReturnFitnessMeter::piece(returns), runs);
}

}  // namespace qm::engine::stats
