#pragma once
// The cells that changed between the saved and the rerun version of one CSV line, with the
// header's names for their columns. Two lines are one record when they have as many cells as the
// header and the same first cell; the first column is the key and is never listed.
#include <QLocale>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::kit {

struct CSVRowDiff {
    struct Cell {
        std::string column;
        std::string saved;
        std::string now;
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    std::string keyColumn;
    std::string key;
    std::vector<Cell> cells;  // in column order

    // Nothing when either line is absent, a line has another number of cells than the header,
    // the header has none, or the first cells differ. Cells that differ only in their Unicode
    // normalisation count as equal.
    static std::optional<CSVRowDiff> of(const std::string& header, const std::optional<std::string>& saved,
                                        const std::optional<std::string>& now);

    // The cells of one CSV line (UTF-8): a final carriage return is dropped; a double quote
    // anywhere toggles quoting, two inside quoting stand for one; commas outside quoting split;
    // nothing is trimmed; an unclosed quote runs to the end. Always at least one cell.
    static std::vector<std::string> fields(const std::string& line);

    // A cell as the reader compares it: the amounts and prices that run files keep in millionths
    // ("entry_px", "pnl", "equity", …) as plain decimal numbers of the locale (467100007 reads
    // 467.100007); any other cell, or one that is no whole number, as written.
    static std::string shown(std::string_view column, const std::string& cell, const QLocale& locale = QLocale());

    friend bool operator==(const CSVRowDiff&, const CSVRowDiff&) = default;
};

}  // namespace qm::kit
