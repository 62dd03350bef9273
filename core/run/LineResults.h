/*
 * Models a run's per-statement results as one tree: the top level holds the run's dates and day
 * counts, the optional periods and a list of lines, and each line carries only the groups of
 * figures that apply to it. The nested types each convert themselves to and from JSON, and the
 * enum specialization at the end supplies the statement texts. Defaulted comparisons make whole
 * trees comparable member by member.
 */
#pragma once
// "lines.json" of a run folder: what each statement of the run's script did over the run.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "core/values/Values.h"

namespace qm::core {

struct LineResults {
    // The order of these is free as far as the JSON goes, since statements are stored by text. The
    // first one doubles as the default of Line::statement.
    enum class Statement {
        universe,
        filter,
        binding,
        stop,
        trail,
        target,
        rank,
        size,
        rebalance,
        add,
        fill,
        entry,
        param,
        enterLong,
        enterShort,
        exit,
        exitLong,
        exitShort,
        maxBars,
        maxPositions,
        maxPosition,
        flatAtClose,
        sameBar,
        maxAdds,
        scaleOut,
        maxScaleOuts,
    };

    // Declaration order matters: fromJson fills this type by position, as it does Members,
    // Positions and FillGap.
    struct Period {
        Day from;
        int64_t days = 0;
        static Period fromJson(const JsonIn& in);
        Json toJson() const;  // "from", "days"
        friend bool operator==(const Period&, const Period&) = default;
    };
    struct Members {
        double mean = 0;
        int64_t min = 0;
        int64_t max = 0;
        static Members fromJson(const JsonIn& in);
        Json toJson() const;  // "mean", "min", "max"
        friend bool operator==(const Members&, const Members&) = default;
    };
    // Assigned member by member in fromJson, so members can be reordered here without changing
    // what is read.
    struct Values {
        int64_t known = 0;
        // Each is absent rather than zero when there is no figure, so a real 0 stays
        // distinguishable.
        std::optional<double> p10, p50, p90, lo, hi;
        std::vector<int64_t> bins;
        static Values fromJson(const JsonIn& in);
        Json toJson() const;  // "known", "p10", "p50", "p90", "lo", "hi", "bins"
        friend bool operator==(const Values&, const Values&) = default;
    };
    struct Positions {
        double mean = 0;
        int64_t max = 0;
        static Positions fromJson(const JsonIn& in);
        Json toJson() const;  // "mean", "max"
        friend bool operator==(const Positions&, const Positions&) = default;
    };
    struct FillGap {
        std::optional<double> median;
        int64_t entries = 0;
        static FillGap fromJson(const JsonIn& in);
        Json toJson() const;  // "median", "entries"
        friend bool operator==(const FillGap&, const FillGap&) = default;
    };
    // A flat record for all kinds of statement. Only the line numbers and the statement are
    // required; a reader of the other members has to test for presence first, as nothing here ties
    // a statement to the groups it fills.
    struct Line {
        int64_t line = 0;
        int64_t lastLine = 0;
        Statement statement = Statement::universe;
        std::optional<std::string> name;
        std::optional<Members> members;
        std::optional<int64_t> securities;
        std::optional<double> share;
        std::optional<Values> values;
        std::optional<int64_t> entrySignals;  // "signals" (a name Qt reserves)
        std::optional<int64_t> days;
        std::optional<int64_t> crowdedDays;
        std::optional<Positions> positions;
        std::optional<FillGap> gap;
        // One number per period; absent where the line had no value yet.
        std::optional<std::vector<std::optional<double>>> byPeriod;
        static Line fromJson(const JsonIn& in);
        Json toJson() const;
        friend bool operator==(const Line&, const Line&) = default;
    };

    Day first;
    Day last;
    int64_t days = 0;
    int64_t memberDays = 0;
    // Absent and empty are distinct here and in the JSON, though spans() answers both with an
    // empty list. A line's byPeriod is matched to this list by index.
    std::optional<std::vector<Period>> periods;
    std::vector<Line> lines;

    // Each period's share of all the periods' days as a range of fractions, in order; empty without
    // periods or days.
    std::vector<std::pair<double, double>> spans() const;

    static constexpr std::string_view fileName = "lines.json";
    static LineResults fromJson(const JsonIn& in);
    // Keys "first", "last", "days", "member_days", "periods", "lines".
    Json toJson() const;
    // Doubles are compared exactly, with no tolerance, and a NaN anywhere would make a value
    // unequal to itself.
    friend bool operator==(const LineResults&, const LineResults&) = default;
};

// Stands after LineResults because it needs the complete nested enum, and in the header so that it
// is visible before code converts a Statement.
template <>
struct EnumText<LineResults::Statement> {
    using S = LineResults::Statement;
    // Raise the size with each new pair: if it exceeds the pairs given, the remainder becomes
    // universe with an empty text.
    static constexpr std::array<std::pair<S, std::string_view>, 26> values{{
        {S::universe, "universe"},
        {S::filter, "filter"},
        {S::binding, "binding"},
        {S::stop, "stop"},
        {S::trail, "trail"},
        {S::target, "target"},
        {S::rank, "rank"},
        {S::size, "size"},
        {S::rebalance, "rebalance"},
        {S::add, "add"},
        {S::fill, "fill"},
        {S::entry, "entry"},
        {S::param, "param"},
        {S::enterLong, "enter_long"},
        {S::enterShort, "enter_short"},
        {S::exit, "exit"},
        {S::exitLong, "exit_long"},
        {S::exitShort, "exit_short"},
        {S::maxBars, "max_bars"},
        {S::maxPositions, "max_positions"},
        {S::maxPosition, "max_position"},
        {S::flatAtClose, "flat_at_close"},
        {S::sameBar, "same_bar"},
        {S::maxAdds, "max_adds"},
        {S::scaleOut, "scale_out"},
        {S::maxScaleOuts, "max_scale_outs"},
    }};
};

}  // namespace qm::core
