#pragma once
// The rows of a scan's CSV file, typed by the scan's columns, and the order its cells sort in.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/results/ScanResult.h"

namespace qm::kit {

struct ScanTable {
    // A scan lists at most a million rows; a file holding more is refused.
    static constexpr int64_t maxRows = 1'000'000;

    class Cell {
    public:
        enum class Kind { number, truth, text, unknown };

        static Cell ofNumber(double v) { return Cell(Kind::number, v, false, {}); }
        static Cell ofTruth(bool v) { return Cell(Kind::truth, 0, v, {}); }
        static Cell ofText(std::string v) { return Cell(Kind::text, 0, false, std::move(v)); }
        static Cell unknown() { return Cell(Kind::unknown, 0, false, {}); }

        Kind kind() const { return kind_; }
        std::optional<double> number() const { return kind_ == Kind::number ? std::optional(number_) : std::nullopt; }
        std::optional<bool> truth() const { return kind_ == Kind::truth ? std::optional(truth_) : std::nullopt; }
        std::optional<std::string> text() const { return kind_ == Kind::text ? std::optional(text_) : std::nullopt; }

        // Same case and equal payloads (numbers by numeric equality).
        friend bool operator==(const Cell& a, const Cell& b);
        // Numbers, then truths, then texts, then unknown cells. Numbers by value (a NaN after every
        // other number, so the order stays total), false before true, texts in the user's language's order
        // (accents with their letters, case ignored, digits by value); unknown cells are never less than each other.
        friend bool operator<(const Cell& a, const Cell& b);
        friend bool operator>(const Cell& a, const Cell& b) { return b < a; }
        friend bool operator<=(const Cell& a, const Cell& b) { return !(b < a); }
        friend bool operator>=(const Cell& a, const Cell& b) { return !(a < b); }

    private:
        Cell(Kind k, double n, bool t, std::string s) : kind_(k), number_(n), truth_(t), text_(std::move(s)) {}
        Kind kind_;
        double number_;
        bool truth_;
        std::string text_;
    };

    // One row as cells, copied out of the table.
    struct Row {
        int64_t id = 0;  // position among the file's data rows, from 0
        std::vector<Cell> cells;
        friend bool operator==(const Row&, const Row&) = default;
    };

    std::vector<core::ScanResult::Column> columns;

    ScanTable() = default;
    explicit ScanTable(std::vector<core::ScanResult::Column> columns) : columns(std::move(columns)) {}

    // The number of rows.
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The cell at a row and column (positions from 0; both must lie in the table).
    Cell cell(size_t row, size_t column) const;
    Cell::Kind kind(size_t row, size_t column) const;
    // A number cell's value, a truth cell's as 0 or 1; 0 for other cells.
    double value(size_t row, size_t column) const;
    // A text cell's place among texts(); 0 for other cells.
    uint32_t textIndex(size_t row, size_t column) const;
    // Every distinct text of the table's cells, each once, in the order they first appear.
    const std::vector<std::string>& texts() const { return texts_; }
    // The row at a position, its id that position.
    Row row(size_t at) const;
    // Adds a row at the end; it holds one cell per column.
    void append(const std::vector<Cell>& cells);

    // Reads the file whole. Throws std::system_error when it can't be read, and RunFileError (named
    // by the file's last path component) for text that isn't UTF-8, a header that isn't the
    // columns' names ("its columns aren’t the scan’s"), a row with the wrong number of fields
    // ("3 fields, not 4") or more rows than a scan lists.
    static ScanTable read(const std::filesystem::path& file, const std::vector<core::ScanResult::Column>& columns);
    // The same on text already read; `fileName` names the file in errors.
    static ScanTable parse(std::string_view text, const std::string& fileName,
                           const std::vector<core::ScanResult::Column>& columns);
    // Splits one line (without its line end) into fields; double quotes group, "" inside quotes is
    // one quote, and fields are not trimmed.
    static std::vector<std::string> fields(std::string_view line);
    // Whether a field reads as a number: all of it, by strtod in the POSIX locale, with no leading
    // white space.
    static std::optional<double> readNumber(const std::string& field);

    // The index of the first column with exactly this name.
    std::optional<size_t> column(std::string_view name) const;

    // The same columns and the same cells (numbers by numeric equality).
    friend bool operator==(const ScanTable& a, const ScanTable& b);

private:
    // A column's cells kept by kind rather than as Cell values: a tag per row (the kind, and a
    // truth's value), and the numbers and the texts' places only once the column holds one.
    struct Values {
        std::vector<uint8_t> tags;
        std::vector<double> numbers;
        std::vector<uint32_t> texts;
        friend bool operator==(const Values&, const Values&) = default;
    };

    Values& values(size_t column);
    uint32_t textPlace(std::string_view text);

    size_t size_ = 0;
    std::vector<Values> values_;  // per column
    std::vector<std::string> texts_;
    std::unordered_map<std::string, uint32_t> textPlaces_;  // of texts_, for append()
};

}  // namespace qm::kit
