/*
 * Parses a scan's CSV text into column-wise storage and serves it back as cells, rows and sort
 * order. Each column has a tag byte per row giving the cell's kind; number and text arrays exist
 * only in columns that need them, and each distinct text is stored once and referred to by index.
 * The parser checks encoding, row count and header before filling whole columns, while append
 * grows the same storage row by row. Accessors read the tag first, since it says which array holds
 * the value.
 */
#include "kit/Results/ScanTable.h"

#include <charconv>
#include <clocale>
#include <deque>
#include <stdexcept>
#include <unordered_map>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "core/csv/RunFileError.h"
#include "core/io/Files.h"
#include "kit/Design/TextOrder.h"
#include "kit/Model/RegularFile.h"

namespace qm::kit {

using core::RunFileError;
using core::ScanColumnSource;
using Column = core::ScanResult::Column;

namespace {

// What a column's fields are expected to be. A cell's own kind can still differ: an empty field is
// unknown, and one that doesn't fit its column is kept as text.
enum class CellKind { number, truth, text };

CellKind kindOf(const Column& c) {
    switch (c.source) {
        case ScanColumnSource::security: return c.name == "id" ? CellKind::number : CellKind::text;
        case ScanColumnSource::rank:
            if (c.name == "side") return CellKind::text;
            if (c.name == "passes") return CellKind::truth;
            // The rest of the rank columns, the position and score among them, are numbers.
            return CellKind::number;
        case ScanColumnSource::bar: return CellKind::number;
        case ScanColumnSource::binding: return c.unit && *c.unit == "Bool" ? CellKind::truth : CellKind::number;
        case ScanColumnSource::condition: return CellKind::truth;
    }
    return CellKind::text;
}

// The same reading as ScanTable::readNumber, on a field not yet copied out of the file's text.
std::optional<double> numberOf(std::string_view field, locale_t posix) {
    if (field.empty()) return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(field[0]);
    // strtod skips leading white space, so a field starting with a tab, line break or space is
    // refused here first.
    if ((first >= 9 && first <= 13) || first == 32) return std::nullopt;
    // A decimal number from_chars reads whole is the number strtod reads (both round correctly);
    // anything else (a "+", hex, a value out of range) goes by strtod itself.
    double quick = 0;
    const auto [stop, error] = std::from_chars(field.data(), field.data() + field.size(), quick);
    if (error == std::errc() && stop == field.data() + field.size()) return quick;
    char small[64];
    std::string large;
    const char* begin = small;
    // strtod needs a terminating NUL, which a view into the file doesn't have. Fields of up to 63
    // characters are copied to the stack to avoid an allocation; longer ones go to the heap.
    if (field.size() < sizeof small) {
        field.copy(small, field.size());
        small[field.size()] = '\0';
    } else {
        large.assign(field);
        begin = large.c_str();
    }
    char* end = nullptr;
    const double v = strtod_l(begin, &end, posix);
    // The whole field must be used: "12abc" stops after two characters and is no number. A value
    // too large, such as "1e999", is used whole and comes back as infinity.
    if (end == begin || end != begin + field.size()) return std::nullopt;
    return v;
}

// Reads one field of a line as ScanTable::fields does, knowing it holds a double quote and no
// comma outside quotes.
void unquoteInto(std::string_view field, std::string& out) {
    out.clear();
    bool quoted = false;
    for (size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (quoted) {
            if (c != '"') {
                out += c;
            } else if (i + 1 < field.size() && field[i + 1] == '"') {
                // Inside quotes a doubled quote stands for one, and both are consumed, so the
                // field "a ""b""" in its outer quotes reads a "b".
                out += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"') {
            // Quotes may open in the middle of a field: ab"c"d reads abcd.
            quoted = true;
        } else {
            out += c;
        }
    }
}

// Kinds take the two bits below this one, so the values of Cell::Kind have to stay under 4;
// masking with truthBit - 1 gives the kind back.
constexpr uint8_t truthBit = 4;  // in a tag, beside the kind: the truth is true

// One field of a line as it stands in the file: `quoted` when it holds a double quote, and so
// must be read by ScanTable::fields' rules before use.
struct RawField {
    // Views the file's text, so it is valid only while that text lives.
    std::string_view text;
    bool quoted = false;
};

// Splits a line as ScanTable::fields does, without copying fields that hold no quote.
void splitLine(std::string_view line, std::vector<RawField>& out) {
    out.clear();
    bool inQuotes = false, sawQuote = false;
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            sawQuote = true;
            inQuotes = !inQuotes;  // a doubled quote inside quotes toggles twice: no change
        } else if (c == ',' && !inQuotes) {
            out.push_back({line.substr(start, i - start), sawQuote});
            start = i + 1;
            sawQuote = false;
        }
    }
    // The last field has no comma after it. A line ending in a comma therefore yields a final
    // empty field, and an unclosed quote takes the rest of the line into one field.
    out.push_back({line.substr(start), sawQuote});
}

// Decodes each sequence in full instead of only checking bit patterns, so that overlong forms,
// surrogates and values past U+10FFFF are refused too.
bool validUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n;
        char32_t cp;
        // The lead byte's high bits give the length: 110 for two bytes, 1110 for three, 11110 for
        // four. A continuation byte standing alone matches none and fails.
        if ((c >> 5) == 6) {
            n = 2;
            cp = c & 0x1F;
        } else if ((c >> 4) == 14) {
            n = 3;
            cp = c & 0x0F;
        } else if ((c >> 3) == 30) {
            n = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d >> 6) != 2) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The smallest code point that needs n bytes, indexed by n. The bytes C0 AF decode to
        // 0x2F, below 0x80, and so are refused as overlong.
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

// Expects zero or more, since a minus sign would count as a digit. `lead` is the length of the
// short first group: 1234567 has seven digits, so lead is 1 and commas go before indexes 1 and 4,
// giving "1,234,567".
std::string grouped(int64_t n) {
    std::string digits = std::to_string(n);
    std::string out;
    int lead = static_cast<int>(digits.size()) % 3;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (static_cast<int>(i) - lead) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

locale_t posixLocale() {
    // Made once and kept for the life of the process. The "C" locale fixes the decimal point as
    // ".", whatever locale the application has set.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

}  // namespace

ScanTable::Values& ScanTable::values(size_t column) {
    // Storage is made on first use, because `columns` may be filled in after the table is created.
    // Growing it moves the elements, so a returned reference must not outlive a change of columns.
    if (values_.size() < columns.size()) values_.resize(columns.size());
    return values_[column];
}

uint32_t ScanTable::textPlace(std::string_view text) {
    // The parser fills texts_ with its own lookup and leaves this one empty; the first text
    // appended afterwards finds the sizes unequal and rebuilds it. From then on the two grow
    // together.
    if (textPlaces_.size() != texts_.size()) {
        textPlaces_.clear();
        for (size_t i = 0; i < texts_.size(); ++i) textPlaces_.emplace(texts_[i], static_cast<uint32_t>(i));
    }
    // The index offered is the one the text gets if it is new; for a known text it is ignored and
    // the stored one returned.
    auto [at, added] = textPlaces_.try_emplace(std::string(text), static_cast<uint32_t>(texts_.size()));
    if (added) texts_.emplace_back(text);
    return at->second;
}

ScanTable::Cell::Kind ScanTable::kind(size_t row, size_t column) const {
    return static_cast<Cell::Kind>(values_[column].tags[row] & (truthBit - 1));
}

double ScanTable::value(size_t row, size_t column) const {
    const auto& v = values_[column];
    switch (kind(row, column)) {
        case Cell::Kind::number: return v.numbers[row];
        case Cell::Kind::truth: return (v.tags[row] & truthBit) ? 1 : 0;
        // Unknown and text cells also give 0, so a caller that must tell them from a real zero
        // checks kind first.
        default: return 0;
    }
}

uint32_t ScanTable::textIndex(size_t row, size_t column) const {
    // The 0 for other kinds is also the index of the first text, so it means something only when
    // the cell is text.
    return kind(row, column) == Cell::Kind::text ? values_[column].texts[row] : 0;
}

ScanTable::Cell ScanTable::cell(size_t row, size_t column) const {
    // Throws std::out_of_range for a column without storage, before kind indexes it unchecked. The
    // row has to be below the table's row count.
    const auto& v = values_.at(column);
    switch (kind(row, column)) {
        case Cell::Kind::number: return Cell::ofNumber(v.numbers[row]);
        case Cell::Kind::truth: return Cell::ofTruth(v.tags[row] & truthBit);
        case Cell::Kind::text: return Cell::ofText(texts_[v.texts[row]]);
        case Cell::Kind::unknown: break;
    }
    return Cell::unknown();
}

ScanTable::Row ScanTable::row(size_t at) const {
    Row out;
    out.id = static_cast<int64_t>(at);
    out.cells.reserve(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) out.cells.push_back(cell(at, c));
    return out;
}

void ScanTable::append(const std::vector<Cell>& cells) {
    // Checked before anything is stored, so a refused row leaves the table unchanged.
    if (cells.size() != columns.size())
        throw std::invalid_argument(std::to_string(cells.size()) + " cells, not " + std::to_string(columns.size()));
    for (size_t c = 0; c < cells.size(); ++c) {
        auto& v = values(c);
        const auto& cell = cells[c];
        uint8_t tag = static_cast<uint8_t>(cell.kind());
        if (cell.kind() == Cell::Kind::truth && *cell.truth()) tag |= truthBit;
        v.tags.push_back(tag);
        // The array is made at the column's first number and then grows with each row, so that
        // numbers[row] stays in line with tags[row]. After two texts and a 7 it holds 0, 0, 7.
        if (cell.kind() == Cell::Kind::number || !v.numbers.empty()) {
            v.numbers.resize(size_ + 1, 0);
            if (auto n = cell.number()) v.numbers[size_] = *n;
        }
        if (cell.kind() == Cell::Kind::text || !v.texts.empty()) {
            v.texts.resize(size_ + 1, 0);
            if (auto t = cell.text()) v.texts[size_] = textPlace(*t);
        }
    }
    // Raised last, because until here size_ is the index of the row being written.
    ++size_;
}

bool operator==(const ScanTable& a, const ScanTable& b) {
    if (a.size_ != b.size_ || a.columns != b.columns) return false;
    // Tables of no rows may or may not have made their columns' storage yet.
    if (a.size_ == 0) return true;
    // Comparing indexes is enough: parsing and appending both number texts by first appearance,
    // row by row, so the same rows give the same indexes.
    return a.values_ == b.values_ && a.texts_ == b.texts_;
}

bool operator==(const ScanTable::Cell& a, const ScanTable::Cell& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case ScanTable::Cell::Kind::number: return a.number_ == b.number_;
        case ScanTable::Cell::Kind::truth: return a.truth_ == b.truth_;
        case ScanTable::Cell::Kind::text: return a.text_ == b.text_;
        case ScanTable::Cell::Kind::unknown: return true;
    }
    return false;
}

bool operator<(const ScanTable::Cell& a, const ScanTable::Cell& b) {
    // Cells of different kinds are grouped by the enum's order, so a column that mixes numbers,
    // texts and unknowns still sorts consistently.
    if (a.kind_ != b.kind_) return static_cast<int>(a.kind_) < static_cast<int>(b.kind_);
    switch (a.kind_) {
        case ScanTable::Cell::Kind::number: {
            const bool na = std::isnan(a.number_), nb = std::isnan(b.number_);
            // NaN goes after all numbers, and two NaNs rank as equivalent. A plain < would be
            // false both ways against each number and break the strict weak ordering that sorting
            // needs.
            if (na || nb) return !na && nb;
            return a.number_ < b.number_;
        }
        case ScanTable::Cell::Kind::truth: return !a.truth_ && b.truth_;
        case ScanTable::Cell::Kind::text: return TextOrder::compare(a.text_, b.text_) < 0;
        case ScanTable::Cell::Kind::unknown: return false;
    }
    return false;
}

// Has to accept the same fields as numberOf, which the parser uses. "1.5" followed by a space
// gives nothing, because the reading stops before the end of the field.
std::optional<double> ScanTable::readNumber(const std::string& field) {
    if (field.empty()) return std::nullopt;
    unsigned char first = static_cast<unsigned char>(field[0]);
    if ((first >= 9 && first <= 13) || first == 32) return std::nullopt;
    const char* begin = field.c_str();
    char* end = nullptr;
    double v = strtod_l(begin, &end, posixLocale());
    if (end == begin || end != begin + field.size()) return std::nullopt;
    return v;
}

// Unquotes while it splits, copying each field: a,"b,c",d gives a then b,c then d. The parser uses
// it for the header, and for data rows gets the same result from splitLine and unquoteInto with
// fewer copies.
std::vector<std::string> ScanTable::fields(std::string_view line) {
    std::vector<std::string> out;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"') {
                field += c;
                continue;
            }
            if (i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
                continue;
            }
            quoted = false;  // the next character, if any, is read as outside quotes
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.push_back(std::move(field));
            // A moved-from string has no specified content, so it is emptied before the next
            // field.
            field.clear();
        } else {
            field += c;
        }
    }
    out.push_back(std::move(field));
    return out;
}

std::optional<size_t> ScanTable::column(std::string_view name) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == name) return i;
    return std::nullopt;
}

ScanTable ScanTable::read(const std::filesystem::path& file, const std::vector<Column>& columns) {
    std::string text = RegularFile::read(file);
    // Only the file's name is passed on, so errors name the file without its folder.
    return parse(text, file.filename().string(), columns);
}

ScanTable ScanTable::parse(std::string_view text, const std::string& fileName, const std::vector<Column>& columns) {
    if (!validUtf8(text)) throw RunFileError(fileName, 0, "the file isn\u2019t UTF-8 text");

    // Non-empty lines, split at LF; a CR ending a line belongs to its line end.
    std::vector<std::string_view> lines;
    size_t start = 0;
    // Lines are cut before quotes are looked at, so a quoted field can't run over a line break.
    while (start <= text.size()) {
        size_t lf = text.find('\n', start);
        size_t stop = lf == std::string_view::npos ? text.size() : lf;
        std::string_view line = text.substr(start, stop - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) lines.push_back(line);
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }

    ScanTable table;
    table.columns = columns;
    // A file with no lines is a table of no rows, and its missing header is no error.
    if (lines.empty()) return table;

    const int64_t dataRows = static_cast<int64_t>(lines.size()) - 1;
    // Refused before any column storage is sized for the rows.
    if (dataRows > maxRows)
        throw RunFileError(fileName, 0,
                           "That\u2019s " + grouped(dataRows) +
                               " rows, more than the million a scan lists. Scan fewer days, or without Every Member.");

    const auto header = fields(lines[0]);
    bool same = header.size() == columns.size();
    // Names must match in number, order and spelling, since the fields below are assigned to
    // columns by position alone.
    for (size_t i = 0; same && i < header.size(); ++i) same = header[i] == columns[i].name;
    if (!same) throw RunFileError(fileName, 1, "its columns aren\u2019t the scan\u2019s");

    std::vector<CellKind> kinds;
    kinds.reserve(columns.size());
    for (const auto& c : columns) kinds.push_back(kindOf(c));

    const locale_t posix = posixLocale();
    const size_t rowCount = lines.size() - 1;
    table.values_.resize(columns.size());
    // Only tags are sized up front; a column gets its numbers or texts array, at full length, with
    // the first value that needs it.
    for (auto& v : table.values_) v.tags.resize(rowCount);
    // Each distinct text once: keys view the file's text, or an unquoted copy kept till the end.
    std::unordered_map<std::string_view, uint32_t> places;
    // A deque, because adding at its end leaves existing strings where they are. The map's keys
    // view these strings, and a vector would move them as it grew.
    std::deque<std::string> unquotedTexts;
    std::string unquoted;
    std::vector<RawField> raw;
    raw.reserve(columns.size() + 1);
    for (size_t n = 1; n < lines.size(); ++n) {
        splitLine(lines[n], raw);
        // The number reported counts non-empty lines, with the header as 1.
        if (raw.size() != columns.size())
            throw RunFileError(fileName, static_cast<int64_t>(n + 1),
                               std::to_string(raw.size()) + " fields, not " + std::to_string(columns.size()));
        const size_t row = n - 1;
        for (size_t i = 0; i < raw.size(); ++i) {
            std::string_view field = raw[i].text;
            if (raw[i].quoted) {
                unquoteInto(field, unquoted);
                // Views a buffer that the next quoted field overwrites, so the view must not be
                // stored as a key.
                field = unquoted;
            }
            auto& v = table.values_[i];
            // Tested after unquoting and before the column's kind, so a field of just two quotes
            // is unknown as well, even in a text column.
            if (field.empty()) {
                v.tags[row] = static_cast<uint8_t>(Cell::Kind::unknown);
                continue;
            }
            switch (kinds[i]) {
                case CellKind::number:
                    if (auto number = numberOf(field, posix)) {
                        if (v.numbers.empty()) v.numbers.resize(rowCount, 0);
                        v.numbers[row] = *number;
                        v.tags[row] = static_cast<uint8_t>(Cell::Kind::number);
                        // Goes on with the next field. The breaks in this switch instead lead to
                        // the text storage below, so "n/a" in a number column is kept as text.
                        continue;
                    }
                    break;
                case CellKind::truth:
                    if (field == "true" || field == "false") {
                        v.tags[row] = static_cast<uint8_t>(Cell::Kind::truth) | (field == "true" ? truthBit : 0);
                        continue;
                    }
                    break;
                case CellKind::text: break;
            }
            auto at = places.find(field);
            if (at == places.end()) {
                // Swaps the view of the shared buffer for one of a lasting copy before it becomes
                // a key.
                if (raw[i].quoted) field = unquotedTexts.emplace_back(field);
                at = places.emplace(field, static_cast<uint32_t>(table.texts_.size())).first;
                table.texts_.emplace_back(field);
            }
            if (v.texts.empty()) v.texts.resize(rowCount, 0);
            v.texts[row] = at->second;
            v.tags[row] = static_cast<uint8_t>(Cell::Kind::text);
        }
    }
    table.size_ = rowCount;
    return table;
}

}  // namespace qm::kit
