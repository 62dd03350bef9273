#pragma once
// One statement's figures over a run, gathered per run day by the simulation, and the
// "lines.json" record built from them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/run/LineResults.h"
#include "engine/data/DataTypes.h"

namespace qm::engine::sim {

struct LineTally {
    enum class Kind {
        plain,      // nothing counted
        universe,   // perDay: members
        share,      // perDay: member days the line held, base: member days
        values,     // samples: the line's known values on member days
        signals,    // perDay: entry signals
        crowded,    // perDay: 1 on a day with more signals than free slots
        positions,  // perDay: positions open at the close
        gap,        // samples: entry fills against their signal day's close
    };
    core::LineResults::Statement statement = core::LineResults::Statement::universe;
    int64_t line = 0, lastLine = 0;
    std::optional<std::string> name;
    Kind kind = Kind::plain;
    std::vector<int64_t> perDay, base;
    std::vector<std::vector<double>> samples;
    int64_t securities = 0;  // universe: distinct members

    // Sized for `days` run days.
    void size(size_t days) {
        perDay.assign(days, 0);
        base.assign(days, 0);
        samples.assign(kind == Kind::values || kind == Kind::gap ? days : 0, {});
    }
};

// The file over the covered `days` (the run's daily rows), one line per tally in order.
core::LineResults buildLineResults(std::span<const data::DayNumber> days, std::vector<LineTally>& tallies);

}  // namespace qm::engine::sim
