#pragma once
// The words of the What Changed section: a strategy's title over its script diff, a folded row,
// a setting's value, the tally of a group of matched trades, a trade's strategy and the cells
// that show a change from the first run to the second. Money reads in the second run's currency.
#include <QLocale>
#include <optional>
#include <string>
#include <vector>

#include "core/results/RunChanges.h"

namespace qm::kit {

// The three groups of matched trades, in the order they are shown.
enum class TradeGroup { both, onlyFirst, onlySecond };

struct ChangeWords {
    using Trade = core::RunChanges::Trade;
    using Side = core::RunChanges::Side;

    // The engine's one-line summary with its amounts as money and its counts grouped, as every
    // other figure of the section reads: "Closed P&L $287,039.86 → $313,815.80; … 4,994 trades in
    // both (246 alike), 1,060 only in the first, …".
    static std::string headline(const core::RunChanges& changes, const QLocale& locale = QLocale());
    // "Strategy 2: momentum, then momentum2"; one name when both runs name the same script.
    static std::string scriptName(const core::RunChanges::Script& script);
    // "1 unchanged line", "1,204 unchanged lines".
    static std::string folded(int64_t count, const QLocale& locale = QLocale());
    // A line number, or "" without one.
    static std::string lineNumber(const std::optional<int64_t>& number);
    // A param's value, or "—" where the run has none.
    static std::string paramValue(const std::optional<double>& value, const QLocale& locale = QLocale());
    // A setting's value: true/false, a number without grouping and at most six fraction digits,
    // a string as it is, "—" for null, arrays and objects as compact JSON with sorted keys ("" when
    // a number in them is not finite).
    static std::string settingValue(const core::Json& value, const QLocale& locale = QLocale());
    // The compact JSON of a value, keys sorted, whole numbers without a fraction; none when a
    // number is not finite.
    static std::optional<std::string> compactJson(const core::Json& value);

    // "In both runs", "Only in the first run", "Only in the second run".
    static std::string groupTitle(TradeGroup group);
    // "12 trades, 3 changed · $1,204.50 → $980.00 on closed trades", "2 trades · $310.00 on closed
    // trades · 1 open".
    static std::string groupDetail(TradeGroup group, const core::RunChanges::Group& g, const core::Currency& currency,
                                   const QLocale& locale = QLocale());
    // The content of an empty group: "No shared trade changed." or "None.".
    static std::string emptyGroup(TradeGroup group);
    // "The 50 that moved most are listed."
    static std::string truncated(size_t rows, const QLocale& locale = QLocale());

    // The names of the strategies: the second run's, else the first's; none for one-script runs.
    static const std::optional<std::vector<std::string>>& strategyNames(const core::RunChanges& changes);
    // A trade's strategy: "" without one, its name, or "Strategy 5" when the names don't reach it.
    static std::string strategy(const Trade& trade, const std::optional<std::vector<std::string>>& names);

    // A cell that may show a change: "a → b" when both sides are there and `kind` changed (then
    // `changed` is true), the second side's text when it didn't, the one side's text alone.
    struct Cell {
        std::string text;
        bool changed = false;    // shown in the primary style; else secondary when both sides are there
        bool secondary = false;  // an unchanged value of a trade in both runs
    };
    static Cell exitCell(const Trade& trade, const QLocale& locale = QLocale());
    static Cell quantityCell(const Trade& trade, const QLocale& locale = QLocale());
    static Cell pnlCell(const Trade& trade, const core::Currency& currency, const QLocale& locale = QLocale());
    static std::string sideText(core::Direction side);
};

}  // namespace qm::kit
