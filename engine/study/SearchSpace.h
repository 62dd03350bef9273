#pragma once
// The limits every parameter search obeys, the values one searched range yields for a declared
// parameter, and the number of trials a method runs over such value lists.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/messages/ParamInfo.h"
#include "core/messages/SearchMethod.h"
#include "core/messages/SearchRange.h"

namespace qm::engine::study {

struct SearchSpace {
    static constexpr int64_t maxTrials = 10000;
    static constexpr int64_t minAdaptiveTrials = 30;
    static constexpr int64_t pboMinTrials = 30;
    static constexpr int64_t maxValuesPerAxis = 100000;

    // Why a range yields no values; the kinds in the order they are tested.
    struct Problem {
        enum class Kind { notFinite, stepNotPositive, backwards, outsideDeclared, tooManyValues };
        Kind kind = Kind::notFinite;
        double declaredLo = 0;  // outsideDeclared only
        double declaredHi = 0;

        // The sentence shown for the problem, e.g. "The script allows 1,000–5,000."
        std::string description() const;
        friend bool operator==(const Problem&, const Problem&) = default;
    };

    using Values = std::variant<std::vector<double>, Problem>;

    // The strictly increasing values lo, lo + step, … (never above hi) of a range searched for
    // `param`; whole-number parameters are rounded half away from zero with repeats dropped.
    static Values values(const core::SearchRange& range, const core::ParamInfo& param);

    // How many trials `method` runs over axes with these value counts; nothing for a grid whose
    // size overflows 64 bits.
    static std::optional<int64_t> trialCount(const std::vector<int64_t>& valueCounts, const core::SearchMethod& method);

    // The product of the counts; nothing on 64-bit overflow. An empty list gives 1.
    static std::optional<int64_t> gridSize(const std::vector<int64_t>& valueCounts);
};

// A whole number with thousands separators: 12500 -> "12,500".
std::string groupedInteger(int64_t n);
// A number with thousands separators and as many decimals as it needs: 0.5 -> "0.5", 1000 -> "1,000".
std::string plainNumber(double v);
// The shortest text that reads back as exactly `v` (v finite): the form axis values are written in.
std::string roundTripText(double v);

}  // namespace qm::engine::study
