#pragma once
// A search's fitness measured on a bare series of period returns, as when a history is cut into
// halves: the measures a fitness names, computed from the returns alone.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "core/messages/SearchFitness.h"

namespace qm::engine::stats {

// The measures of the returns by their formula names: "total_return", "cagr" (growth over
// returns.size() ÷ periodsPerYear years), "volatility", "sharpe", "sortino", "max_drawdown"
// (positive, as formulas use it), "mar", "ulcer" and "upi". A measure that can't be computed is
// left out.
std::map<std::string, double> returnMeasures(std::span<const double> returns, int64_t periodsPerYear);

// The fitness of the returns; nothing when the measure it needs is missing or the formula fails.
std::optional<double> returnFitness(const core::SearchFitness& fitness, std::span<const double> returns,
                                    int64_t periodsPerYear);

// The fitness of many return series made of runs of others, measured without copying them: the
// sums of each run are taken once (`piece`) and joined, and only a fitness that depends on the
// path (drawdown, MAR, ulcer, UPI) walks the returns again.
class ReturnFitnessMeter {
public:
    // What a run of returns adds up to.
    struct Piece {
        double count = 0;
        double sum = 0;
        double squares = 0;
        double downside = 0;  // sum of squared losses
        double growth = 1;
        double largest = 0;  // largest magnitude
        bool lost = false;
    };
    static Piece piece(std::span<const double> returns);
    static Piece join(const Piece& a, const Piece& b);

    ReturnFitnessMeter(core::SearchFitness fitness, int64_t periodsPerYear);

    // The fitness of the series made of `runs` in order, whose joined piece is `joined`.
    std::optional<double> fitness(const Piece& joined, std::span<const std::span<const double>> runs) const;

private:
    enum Measure { cagr, totalReturn, volatility, sharpe, sortino, maxDrawdown, mar, ulcer, upi, measureCount };
    using Values = std::array<std::optional<double>, measureCount>;
    Values measures(const Piece& joined, std::span<const std::span<const double>> runs, bool path) const;

    core::SearchFitness fitness_;
    int64_t periodsPerYear_;
    std::array<bool, measureCount> needed_{};
    bool needsPath_ = false;

    friend std::map<std::string, double> returnMeasures(std::span<const double>, int64_t);
};

}  // namespace qm::engine::stats
