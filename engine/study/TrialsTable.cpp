/*
 * Writes a search's trials as comma-separated text, a header and then one line per trial in the
 * order the outcome holds them. Header and lines are built separately, so a column added to one
 * needs the same place in the other.
 */
#include "engine/study/TrialsTable.h"

#include <cmath>

#include "engine/study/SearchSpace.h"

namespace qm::engine::study {

namespace {

void tableFigure(std::string& line, const std::optional<double>& v) {
    // The comma is written even when the figure is absent or not finite, so the later cells keep
    // their columns.
    line += ',';
    if (v && std::isfinite(*v)) line += roundTripText(*v);
}

}  // namespace

std::string trialsTable(const SearchPlan& plan, const SearchOutcome& outcome) {
    // Decided once for the whole table, so that header and lines agree.
    const bool generations = !outcome.generations.empty();
    std::string out = "trial";
    if (generations) out += ",generation";
    for (const auto& axis : plan.axes()) {
        out += ',';
        out += axis.name;
    }
    out += ",fitness,cagr,max_drawdown,sharpe,sortino,mar,upi,trades,exposure,wiped_out\n";
    for (const auto& t : outcome.trials) {
        std::string line = std::to_string(t.setting.trial);
        if (generations) {
            line += ',';
            line += std::to_string(t.setting.generation.value_or(0));
        }
        // The values carry no names; they must be in the order of plan.axes().
        for (double v : t.setting.values) {
            line += ',';
            line += roundTripText(v);
        }
        const auto& r = t.result;
        tableFigure(line, r.fitness);
        tableFigure(line, r.cagr);
        tableFigure(line, r.maxDrawdown);
        tableFigure(line, r.sharpe);
        tableFigure(line, r.sortino);
        tableFigure(line, r.mar);
        tableFigure(line, r.upi);
        line += ',';
        line += std::to_string(r.trades);
        tableFigure(line, r.exposure);
        line += r.wipedOut ? ",1\n" : ",0\n";
        out += line;
    }
    return out;
}

}  // namespace qm::engine::study
