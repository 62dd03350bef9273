#pragma once
// What stands beside each line of a strategy script after a run: the figure of each statement of
// the run's script, carried to the line where the statement stands in the current text, and the
// bounds the script puts on its names.
#include <QHash>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

#include "core/run/LineResults.h"
#include "core/run/RunFolder.h"
#include "kit/Editor/ExitTally.h"

namespace qm::kit {

struct Threshold {
    enum class Side { below, above };
    struct Param {
        QString name;
        friend bool operator==(const Param&, const Param&) = default;
    };
    Side side = Side::below;
    std::variant<Param, double> bound;  // a name, or a number (NaN equals nothing)
    friend bool operator==(const Threshold&, const Threshold&) = default;
};

namespace LineFigures {
struct Members {
    core::LineResults::Members members;
    int64_t securities = 0;
    friend bool operator==(const Members&, const Members&) = default;
};
struct Share {
    double share = 0;
    friend bool operator==(const Share&, const Share&) = default;
};
struct Values {
    core::LineResults::Values values;
    friend bool operator==(const Values&, const Values&) = default;
};
struct Signals {
    int64_t count = 0;  // the entry signals
    std::optional<int64_t> days;
    friend bool operator==(const Signals&, const Signals&) = default;
};
struct Crowded {
    int64_t days = 0;
    friend bool operator==(const Crowded&, const Crowded&) = default;
};
struct Positions {
    core::LineResults::Positions positions;
    friend bool operator==(const Positions&, const Positions&) = default;
};
struct FillGap {
    core::LineResults::FillGap gap;
    friend bool operator==(const FillGap&, const FillGap&) = default;
};
struct Exits {
    ExitTally tally;
    friend bool operator==(const Exits&, const Exits&) = default;
};
struct ScaleOuts {
    int64_t count = 0;
    friend bool operator==(const ScaleOuts&, const ScaleOuts&) = default;
};
struct Rebalances {
    int64_t days = 0;
    friend bool operator==(const Rebalances&, const Rebalances&) = default;
};
struct LateTicker {
    std::string ticker;
    std::optional<core::Day> from;
    friend bool operator==(const LateTicker&, const LateTicker&) = default;
};
}  // namespace LineFigures

using LineFigure = std::variant<LineFigures::Members, LineFigures::Share, LineFigures::Values, LineFigures::Signals,
                                LineFigures::Crowded, LineFigures::Positions, LineFigures::FillGap, LineFigures::Exits,
                                LineFigures::ScaleOuts, LineFigures::Rebalances, LineFigures::LateTicker>;

struct LineCell {
    int64_t line = 0;  // one-based, in the current text
    core::LineResults::Statement statement = core::LineResults::Statement::universe;
    std::optional<std::string> name;
    LineFigure figure;
    bool changed = false;
    std::optional<std::vector<std::optional<double>>> series;
    std::optional<Threshold> threshold;
    friend bool operator==(const LineCell&, const LineCell&) = default;
};

namespace LineCells {

// One cell per line of the current text that a statement of the run can be carried to, in line
// order; none without line results or the run's copy of the script.
std::vector<LineCell> make(const core::RunFolder& run, const QString& text);

// The one bound the script puts on each name by simple comparisons; names compared in more than
// one way are left out.
QHash<QString, Threshold> thresholds(const QString& text);
std::optional<Threshold> threshold(const QString& name, const QString& text);

}  // namespace LineCells

}  // namespace qm::kit
