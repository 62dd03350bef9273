#pragma once
// One line of a finished search's trials table: the trial, its value on each searched axis in the
// axes' order (NaN where it has none), whether it is the search's best, and the keys the table
// sorts by. A missing figure sorts below every number.
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/study/SearchFolder.h"

namespace qm::kit {

struct TrialLine {
    core::TrialRow row;
    std::vector<double> values;
    bool isBest = false;

    // `best` is the best trial's number, when there is one.
    TrialLine(core::TrialRow row, const std::vector<core::SearchSpec::Axis>& axes, std::optional<int64_t> best);

    // Every trial of the folder, in file order. The best line is the folder's best row, the one the
    // verdict and stability tabs show, so that all of them name the same trial.
    static std::vector<TrialLine> lines(const core::SearchFolder& folder);

    int64_t id() const { return row.trial; }

    int64_t generationKey() const { return row.generation.value_or(0); }
    double fitnessKey() const { return orLowest(row.fitness); }
    double cagrKey() const { return orLowest(row.cagr); }
    double drawdownKey() const { return orLowest(row.maxDrawdown); }
    double sharpeKey() const { return orLowest(row.sharpe); }

    friend bool operator==(const TrialLine& a, const TrialLine& b) {
        // Values are compared bit for bit-alike: NaN in the same places counts as equal.
        if (!(a.row == b.row) || a.isBest != b.isBest || a.values.size() != b.values.size()) return false;
        for (size_t i = 0; i < a.values.size(); ++i)
            if (!(a.values[i] == b.values[i] || (a.values[i] != a.values[i] && b.values[i] != b.values[i]))) return false;
        return true;
    }

private:
    static double orLowest(const std::optional<double>& v) { return v.value_or(-std::numeric_limits<double>::infinity()); }
};

}  // namespace qm::kit
