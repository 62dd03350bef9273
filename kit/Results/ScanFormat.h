#pragma once
// How the scan views write the engine's scan output: moments, column titles and widths, which
// columns line up as numbers, and each value's text for its column, in the user's locale.
#include <QLocale>
#include <optional>
#include <string>

#include "core/results/ScanResult.h"
#include "core/values/Moment.h"
#include "kit/Results/ScanTable.h"

namespace qm::kit {

struct ScanFormat {
    struct Width {
        int min = 0;
        int ideal = 0;
        friend bool operator==(const Width&, const Width&) = default;
    };

    // "Mar 5, 2024" or "Mar 5, 2024 09:30".
    static std::string moment(const core::Moment& moment, const QLocale& locale = QLocale());
    static std::string title(const core::ScanResult::Column& column);
    static Width width(const core::ScanResult::Column& column);
    // Where the column stands among those that step aside, first to last, for a pane too narrow
    // to show every column at its least width (the selected row's values still list them all):
    // the day's open, high and low together, then the kind, currency, side, volume, close, place
    // and name; columns of one place step aside together. Nothing for a column that stays: the
    // date, ticker, score, passes and the script's own values.
    static std::optional<int> stepsAside(const core::ScanResult::Column& column);
    static bool isNumeric(const core::ScanResult::Column& column);
    // A value that is not finite, or a whole-number column's value outside int64, is written as
    // "—" rather than converted.
    // A column of plain numbers (the score, a script's own values: no price, percent, count or
    // money) shows `digits` fraction digits in every row when given, else up to four
    // significant digits.
    static std::string number(double value, const core::ScanResult::Column& column, const QLocale& locale = QLocale(),
                              std::optional<int> digits = std::nullopt);
    static bool isPlainNumber(const core::ScanResult::Column& column);
    // The fraction digits of a column of plain numbers, from its values (Format::columnDigits);
    // nothing for any other column.
    static std::optional<int> digits(const ScanTable& table, size_t column);
    static std::string price(double value, const QLocale& locale = QLocale());
    // A cell of the column: its number text, "True"/"False", a moment for "date", "Long"/"Short"
    // for "side", a capitalized "kind", the text unchanged, or "Unknown" for an empty field.
    static std::string cell(const ScanTable::Cell& cell, const core::ScanResult::Column& column,
                            const QLocale& locale = QLocale(), std::optional<int> digits = std::nullopt);
};

}  // namespace qm::kit
