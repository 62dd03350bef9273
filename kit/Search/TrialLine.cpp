/*
 * Turns a search's trials into table lines, lining up each trial's named parameters with the
 * searched axes so that a column can find its value by position.
 */
#include "kit/Search/TrialLine.h"

#include <cmath>

namespace qm::kit {

TrialLine::TrialLine(core::TrialRow r, const std::vector<core::SearchSpec::Axis>& axes, std::optional<int64_t> best)
    : row(std::move(r)) {
    values.reserve(axes.size());
    for (const auto& a : axes) {
        auto it = row.params.find(a.name);
        values.push_back(it == row.params.end() ? std::nan("") : it->second);
    }
    isBest = best && *best == row.trial;
}

std::vector<TrialLine> TrialLine::lines(const core::SearchFolder& folder) {
    std::vector<TrialLine> out;
    out.reserve(folder.trials.size());
    const core::TrialRow* best = folder.best();
    for (const auto& row : folder.trials) {
        out.emplace_back(row, folder.spec.space, std::nullopt);
        // The match is by address, so the loop must bind its rows by reference; a null best marks
        // no line.
        out.back().isBest = &row == best;
    }
    return out;
}

}  // namespace qm::kit
