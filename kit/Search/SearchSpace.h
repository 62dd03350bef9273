#pragma once
// The limits every parameter search obeys, the values one searched range yields for one declared
// parameter, and how many trials a search method runs over such value lists. Pure functions.
#include <QLocale>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/messages/ParamInfo.h"
#include "core/messages/SearchMethod.h"
#include "core/messages/SearchRange.h"

namespace qm::kit {

struct SearchSpace {
    // The most trials one search may run.
    static constexpr int64_t maxTrials = 10'000;
    // The fewest trials a genetic or CMA-ES search may be given, unless every combination fits in
    // fewer.
    static constexpr int64_t minAdaptiveTrials = 30;
    // The fewest trials for the probability of backtest overfitting to be reported.
    static constexpr int64_t pboMinTrials = 30;
    // The most values one range may yield.
    static constexpr int64_t maxValues = 100'000;

    // Why a range yields no values; the kinds in the order they are tested.
    struct Problem {
        enum class Kind { notFinite, stepNotPositive, backwards, outsideDeclared, tooManyValues };
        Kind kind = Kind::notFinite;
        double lo = 0;  // the declared bounds, for outsideDeclared
        double hi = 0;

        static Problem notFinite() { return {Kind::notFinite}; }
        static Problem stepNotPositive() { return {Kind::stepNotPositive}; }
        static Problem backwards() { return {Kind::backwards}; }
        static Problem outsideDeclared(double lo, double hi) { return {Kind::outsideDeclared, lo, hi}; }
        static Problem tooManyValues() { return {Kind::tooManyValues}; }

        // "The range must be numbers.", "The step must be above zero.", "From is above To.",
        // "The script allows 1–5.", "More than 100,000 values." (numbers in the locale's way).
        std::string description(const QLocale& locale = QLocale()) const;

        friend bool operator==(const Problem&, const Problem&) = default;
    };

    // The values of a range, strictly increasing and never empty, or the first problem found.
    struct Values {
        std::vector<double> list;
        std::optional<Problem> problem;

        bool ok() const { return !problem; }
        friend bool operator==(const Values&, const Values&) = default;
    };

    static Values values(const core::SearchRange& range, const core::ParamInfo& param);
    // The trials a method runs over axes with these value counts; none when a grid is too large
    // to count in 64 bits. The seed takes no part.
    static std::optional<int64_t> trialCount(const std::vector<int64_t>& valueCounts, const core::SearchMethod& method);
};

}  // namespace qm::kit
