/*
 * Turns the bytes of one imported broker file into fills, statement lines, skip counts and
 * problems. readBrokerFile picks the format from the first line, or for a Flex export from the
 * first non-empty line, then hands the split lines to one of three readers. Every reader writes
 * through a ContentBuilder into the same BrokerFileContent. A row is checked cell by cell and
 * appended only after its last check, so a bad row leaves a problem and no half-filled record.
 * Flex rows also depend on the header row read before them, which gives their section and the
 * place of each column.
 */
#include "engine/live/BrokerFiles.h"

#include "core/io/Utf8.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

namespace qm::engine::live {

using core::Day;
using core::Decimal;
using core::Money;
using Problem = core::LiveImportReport::FileReport::Problem;

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a format is added. unknown, and any value outside the enum, falls through to the last
// return.
std::string_view formatCode(BrokerFormat format) {
    switch (format) {
        case BrokerFormat::ibkrFlex: return "ibkr_flex";
        case BrokerFormat::quillmarFills: return "quillmar_fills";
        case BrokerFormat::quillmarStatement: return "quillmar_statement";
        case BrokerFormat::unknown: break;
    }
    return "unknown";
}

std::string_view sideText(FillSide side) { return side == FillSide::buy ? "BUY" : "SELL"; }

std::optional<Day> calendarDay(std::string_view text) {
    auto d = Day::fromIso(text);
    // The day is turned into a day count and back, and must come out the same. A date that is not
    // in the calendar, such as 2024-02-30, has no count of its own and so cannot survive the round
    // trip.
    if (!d || Day::fromDaysSinceEpoch(d->daysSinceEpoch()) != *d) return std::nullopt;
    return d;
}

namespace {

// A cell quoted for a message: at most 40 bytes, control bytes shown as "?", bytes that are not
// UTF-8 (a Latin-1 export) as `\xHH`.
std::string brokerQuoted(std::string_view cell) {
    std::string s;
    // The cast matters where char is signed: without it the bytes of non-ASCII text would be
    // negative, count as control bytes and turn into "?" before utf8Escaped sees them. The cut is
    // by bytes, so it can split a character, and the escaping therefore has to come after it.
    for (char c : cell.substr(0, 40)) s += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    s = core::utf8Escaped(s);
    if (cell.size() > 40) s += "…";
    return "`" + s + "`";
}

// Plain decimal text: an optional "-", digits, optionally "." and digits; no exponent, no "+",
// no grouping.
std::optional<Decimal> brokerDecimal(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    size_t digits = 0, point = 0;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') ++digits;
        else if (text[i] == '.' && point == 0) ++point;
        else return std::nullopt;
    }
    // Refuses text without a single digit: "", "-", "." and "-.". Decimal::parse has the last word
    // on everything else.
    if (digits == 0) return std::nullopt;
    return Decimal::parse(text);
}

// The exponent only scales the value, so the sign of the coefficient is the sign of the number.
bool brokerPositive(const Decimal& d) { return d.coefficient() > 0; }

// A ticker as an account keeps it: 1 to 32 printable ASCII bytes, no comma or quote, no spaces
// at either end.
bool brokerTickerOk(std::string_view t) {
    if (t.empty() || t.size() > 32 || t.front() == ' ' || t.back() == ' ') return false;
    // Bytes from 0x80 up are refused whether char is signed or not: they are either negative and
    // below 0x20, or above 0x7e.
    for (char c : t)
        if (c < 0x20 || c > 0x7e || c == ',' || c == '"') return false;
    return true;
}

// A broker's id: up to 64 printable ASCII bytes without comma or quote.
bool brokerRefOk(std::string_view r) {
    // An empty id passes, which is what makes the ref optional for the callers.
    if (r.size() > 64) return false;
    for (char c : r)
        if (c < 0x20 || c > 0x7e || c == ',' || c == '"') return false;
    return true;
}

// The lines of a file: each without its LF; `crlf` strips a CR before the LF too.
std::vector<std::string_view> brokerLines(std::string_view bytes, bool crlf) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    // An LF at the end of the file starts no further line, so "a\nb\n" gives two lines. Empty
    // lines in between are kept, because callers work out the line number as index plus one. The
    // results are views into the caller's bytes and must not outlive them.
    while (start < bytes.size()) {
        size_t lf = bytes.find('\n', start);
        size_t end = lf == std::string_view::npos ? bytes.size() : lf;
        std::string_view line = bytes.substr(start, end - start);
        if (crlf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    return lines;
}

// Splits at every comma and knows no quoting. The result has one cell more than the line has
// commas, so "a,,b" gives three cells, the middle one empty. The cells are views into the line.
std::vector<std::string_view> brokerSplitPlain(std::string_view line) {
    std::vector<std::string_view> cells;
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            cells.push_back(line.substr(start));
            return cells;
        }
        cells.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

// One line of a Flex export: cells separated by commas, each optionally in double quotes with ""
// for a quote. False for a quote that is never closed.
bool brokerSplitQuoted(std::string_view line, std::vector<std::string>& cells) {
    // The caller's vector is reused from line to line, so views into its cells end with the next
    // call. After a false return it holds only the cells before the open quote. After a true
    // return it holds at least one cell, so callers may read cells[0].
    cells.clear();
    std::string cell;
    size_t i = 0;
    for (;;) {
        cell.clear();
        if (i < line.size() && line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    // A doubled quote stands for one quote and keeps the cell open; a single one
                    // closes it. The text "a""b" inside its outer quotes therefore reads as a"b.
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        cell += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                cell += line[i++];
            }
            // Lines are cut at LF before they get here, so a quoted cell cannot run on into the
            // next line; it ends up here as unclosed.
            if (!closed) return false;
            // Text after the closing quote up to the comma belongs to the cell.
            while (i < line.size() && line[i] != ',') cell += line[i++];
        } else {
            while (i < line.size() && line[i] != ',') cell += line[i++];
        }
        cells.push_back(cell);
        if (i >= line.size()) return true;
        ++i;  // the comma
        // A comma at the end of the line is followed by one more, empty cell: "a," gives two
        // cells, so an empty last column still counts towards the section's width.
        if (i == line.size()) {
            cells.emplace_back();
            return true;
        }
    }
}

// The readers' shared way into the result. It holds references only, so the content and the
// currency must both outlive it.
class ContentBuilder {
public:
    ContentBuilder(BrokerFileContent& c, const core::Currency& currency) : c_(c), currency_(currency) {}

    void problem(int64_t line, std::string message) { c_.problems.push_back(Problem{line, std::move(message)}); }
    // A reason seen for the first time starts at zero in the map, so its first row makes the count
    // 1.
    void skip(const std::string& reason) { ++c_.skipped[reason]; }
    // An empty code, which is also what a missing currency column reads as, counts as the
    // account's own currency.
    bool otherCurrency(std::string_view code) const { return !code.empty() && code != currency_.rawValue(); }

    BrokerFileContent& c_;
    const core::Currency& currency_;
};

// ---- Quillmar's own files ---------------------------------------------------------------

// Reads the rows of one of Quillmar's files after its header; `fields` is 6 or 7 for fills.
template <class Row>
void brokerOwnRows(const std::vector<std::string_view>& lines, size_t fields, ContentBuilder& b, Row&& row) {
    for (size_t i = 1; i < lines.size(); ++i) {
        int64_t line = int64_t(i) + 1;
        std::string_view text = lines[i];
        if (text.empty()) continue;
        // The lines of these files are split with the CR left on, so that it can be reported here
        // rather than end up in the last cell. A line holding nothing but a CR is not empty and is
        // reported too.
        if (text.back() == '\r') {
            b.problem(line, "the line ends with a carriage return: Quillmar’s CSV files end lines with LF alone");
            continue;
        }
        auto cells = brokerSplitPlain(text);
        // This check is what lets the row callbacks index their cells without testing the size:
        // with 7 fields, cells[6] exists.
        if (cells.size() != fields) {
            b.problem(line, "expected " + std::to_string(fields) + " fields, found " + std::to_string(cells.size()));
            continue;
        }
        row(line, cells);
    }
}

// Reports the problem itself, so a caller that gets nothing back only has to return. Reporting
// again would give the line two problems.
std::optional<Day> brokerIsoDay(ContentBuilder& b, int64_t line, std::string_view cell) {
    auto d = calendarDay(cell);
    if (!d) b.problem(line, brokerQuoted(cell) + " is not a date (YYYY-MM-DD)");
    return d;
}

// A statement amount; a cell that is not one is reported as the line's problem.
std::optional<Money> brokerAmount(ContentBuilder& b, int64_t line, std::string_view cell) {
    auto amount = brokerDecimal(cell);
    auto money = amount ? Money::fromDecimal(*amount) : std::nullopt;
    if (!money) b.problem(line, brokerQuoted(cell) + " is not an amount");
    return money;
}

// Reads one fill per row and stops at the first bad cell, so a row adds either one fill or one
// problem. withRef comes from the header line and decides whether a seventh cell is expected.
void readOwnFills(const std::vector<std::string_view>& lines, bool withRef, ContentBuilder& b) {
    brokerOwnRows(lines, withRef ? 7 : 6, b, [&](int64_t line, const std::vector<std::string_view>& cells) {
        auto date = brokerIsoDay(b, line, cells[0]);
        if (!date) return;
        if (!brokerTickerOk(cells[1])) {
            b.problem(line, cells[1].empty() ? std::string("the ticker is empty")
                                             : brokerQuoted(cells[1]) + " is not a ticker");
            return;
        }
        BrokerFill f;
        f.line = line;
        f.date = *date;
        f.ticker = std::string(cells[1]);
        // The side must match in exact capitals, unlike in a Flex export. problem returns void, so
        // "return b.problem(...)" reports and leaves the row in one statement.
        if (cells[2] == "BUY") f.side = FillSide::buy;
        else if (cells[2] == "SELL") f.side = FillSide::sell;
        else return b.problem(line, brokerQuoted(cells[2]) + " is not a side: BUY or SELL");
        auto qty = brokerDecimal(cells[3]);
        if (!qty || !brokerPositive(*qty) || !qty->scaledInteger(0))
            return b.problem(line, brokerQuoted(cells[3]) + " is not a quantity above zero");
        f.qty = qty->text();
        auto price = brokerDecimal(cells[4]);
        auto priceMoney = price ? Money::fromDecimal(*price) : std::nullopt;
        // The test is on the converted amount, since that is the value kept: a price has to be
        // above zero in micros, not just as text.
        if (!priceMoney || priceMoney->micros <= 0)
            return b.problem(line, brokerQuoted(cells[4]) + " is not a price above zero");
        f.price = *priceMoney;
        auto commission = brokerDecimal(cells[5]);
        auto commissionMoney = commission ? Money::fromDecimal(*commission) : std::nullopt;
        // Zero is allowed, a negative commission is not. Only the Flex reader can produce a
        // rebate, because there the sign of the cell is turned round.
        if (!commissionMoney || commissionMoney->micros < 0)
            return b.problem(line, brokerQuoted(cells[5]) + " is not a commission: write what the fill cost, 0 or more");
        f.commission = *commissionMoney;
        if (withRef) {
            if (!brokerRefOk(cells[6])) return b.problem(line, brokerQuoted(cells[6]) + " is not a usable ref");
            f.ref = std::string(cells[6]);
        }
        b.c_.fills.push_back(std::move(f));
    });
}

bool brokerKnownCategory(std::string_view c) {
    return std::find(std::begin(kStatementCategories), std::end(kStatementCategories), c) !=
           std::end(kStatementCategories);
}

// Works like readOwnFills, with one statement line per row. The amount may have either sign or be
// zero, and the category must be spelled exactly as in kStatementCategories.
void readOwnStatement(const std::vector<std::string_view>& lines, bool withRef, ContentBuilder& b) {
    brokerOwnRows(lines, withRef ? 5 : 4, b, [&](int64_t line, const std::vector<std::string_view>& cells) {
        auto date = brokerIsoDay(b, line, cells[0]);
        if (!date) return;
        if (!brokerKnownCategory(cells[1]))
            return b.problem(line, brokerQuoted(cells[1]) +
                                       " is not a category: dividends, interest, margin_interest, cash_interest, "
                                       "borrow_fees, withholding, other_fees or transfer");
        // An empty ticker is fine here, because lines such as interest or a transfer belong to no
        // security.
        if (!cells[2].empty() && !brokerTickerOk(cells[2]))
            return b.problem(line, brokerQuoted(cells[2]) + " is not a ticker");
        auto money = brokerAmount(b, line, cells[3]);
        if (!money) return;
        StatementLine s;
        s.line = line;
        s.date = *date;
        s.category = std::string(cells[1]);
        s.ticker = std::string(cells[2]);
        s.amount = *money;
        s.kind = "cash";
        if (withRef) {
            if (!brokerRefOk(cells[4])) return b.problem(line, brokerQuoted(cells[4]) + " is not a usable ref");
            s.ref = std::string(cells[4]);
        }
        b.c_.statement.push_back(std::move(s));
    });
}

// ---- Flex Query export ------------------------------------------------------------------

const std::set<std::string, std::less<>>& flexKnownColumns() {
    static const std::set<std::string, std::less<>> names{
        "ClientAccountID", "AccountAlias", "CurrencyPrimary", "AssetClass",      "Symbol",         "TradeDate",
        "Buy/Sell",        "Quantity",     "TradePrice",      "IBCommission",    "TradeID",        "IBExecID",
        "Type",            "Amount",       "Date/Time",       "DateTime",        "SettleDate",     "ReportDate",
        "InterestAccrued", "ToDate",       "FromDate",        "TransactionID",   "LevelOfDetail",  "Description",
        "Currency",        "Conid",        "ISIN",            "Multiplier",      "Open/CloseIndicator"};
    return names;
}

// Two known names are asked for, so that a data row in which one cell happens to equal a column
// name is not taken for a new header.
bool flexLooksLikeHeader(const std::vector<std::string>& cells) {
    int known = 0;
    for (const auto& c : cells)
        if (flexKnownColumns().count(c)) ++known;
    return known >= 2;
}

// other is a section whose columns match none of the three kinds; FlexReader passes over its rows.
enum class FlexSection { trades, cash, accruals, other };

// What one header row says about the rows below it. columns gives each name's offset from the
// first real column, after any HEADER and section code cells. width counts every column, known or
// not, and data rows must match it.
struct FlexHeader {
    FlexSection section = FlexSection::other;
    std::map<std::string, size_t, std::less<>> columns;
    size_t width = 0;
    bool usable = true;  // false when a column the section needs is missing

    // The order of names is the order of preference: the first one the section has wins, wherever
    // it stands in the row.
    std::optional<size_t> column(std::initializer_list<std::string_view> names) const {
        for (auto n : names) {
            auto it = columns.find(n);
            if (it != columns.end()) return it->second;
        }
        return std::nullopt;
    }
};

// from is 2 for rows that start with HEADER and a section code, and 0 for the plain layout. In
// "HEADER,X,Symbol,Quantity" the offsets are Symbol 0 and Quantity 1, and the width is 2. If a
// name occurs twice, emplace keeps the first place.
FlexHeader flexHeaderOf(const std::vector<std::string>& cells, size_t from, int64_t line, ContentBuilder& b) {
    FlexHeader h;
    for (size_t i = from; i < cells.size(); ++i) h.columns.emplace(cells[i], i - from);
    h.width = cells.size() - from;
    auto has = [&](std::string_view n) { return h.columns.count(n) > 0; };
    std::vector<std::string_view> needed;
    std::string name;
    // The tests run in this order, so a section that has the columns of several kinds is read as
    // the first that fits, trades before cash before accruals.
    if (has("Buy/Sell") && has("Quantity") && has("TradePrice")) {
        h.section = FlexSection::trades;
        name = "Trades";
        needed = {"Symbol"};
        // Any one of the three date columns will do. TradeDate is put on the list only when all
        // are absent, so the check below is then sure to fail and name it.
        if (!h.column({"TradeDate", "Date/Time", "DateTime"})) needed.push_back("TradeDate");
    } else if (has("Type") && has("Amount")) {
        h.section = FlexSection::cash;
        name = "Cash Transactions";
        if (!h.column({"Date/Time", "DateTime", "SettleDate", "ReportDate"})) needed.push_back("Date/Time");
    } else if (has("InterestAccrued") && has("ToDate")) {
        h.section = FlexSection::accruals;
        name = "Interest Accruals";
    }
    // Stops at the first missing column, so a header gives at most one problem. That problem
    // stands for all rows of the section, which row then drops without a word.
    for (auto n : needed) {
        if (!has(n)) {
            b.problem(line, "the " + name + " section has no `" + std::string(n) + "` column, so none of its rows is read");
            h.usable = false;
            break;
        }
    }
    return h;
}

// A Flex day: yyyyMMdd or yyyy-MM-dd, with anything after ";", " " or "," dropped.
std::optional<Day> flexDay(std::string_view cell) {
    size_t cut = cell.find_first_of("; ,");
    if (cut != std::string_view::npos) cell = cell.substr(0, cut);
    if (cell.size() == 8 && std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::string iso = std::string(cell.substr(0, 4)) + "-" + std::string(cell.substr(4, 2)) + "-" +
                          std::string(cell.substr(6, 2));
        return calendarDay(iso);
    }
    return calendarDay(cell);
}

// Changes ASCII letters only and does not depend on the locale; other bytes stay as they are.
// flexLower does the same the other way.
std::string flexUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::string flexLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Compares whole type names without regard to case, except that any type containing "borrow" is a
// borrow fee. An empty result makes the caller skip and count the row; it is not a problem.
std::optional<std::string> flexCategory(std::string_view type) {
    std::string t = flexLower(type);
    if (t == "dividends" || t == "payment in lieu of dividends") return "dividends";
    if (t == "withholding tax") return "withholding";
    if (t == "broker interest paid") return "margin_interest";
    if (t == "broker interest received") return "cash_interest";
    if (t == "bond interest paid" || t == "bond interest received") return "interest";
    if (t.find("borrow") != std::string::npos) return "borrow_fees";
    if (t == "other fees" || t == "commission adjustments" || t == "advisor fees") return "other_fees";
    if (t == "deposits/withdrawals" || t == "deposits & withdrawals") return "transfer";
    return std::nullopt;
}

// Turns data rows into fills and statement lines. It remembers nothing between rows: readFlex
// finds the right header and passes it in with each row.
class FlexReader {
public:
    explicit FlexReader(ContentBuilder& b) : b_(b) {}

    void row(const FlexHeader& h, const std::vector<std::string>& cells, size_t from, int64_t line) {
        if (!h.usable || h.section == FlexSection::other) return;
        // The subtraction cannot go below zero: from is 2 only for rows that readFlex has checked
        // for two cells. Equal widths also make every column offset valid in this row.
        if (cells.size() - from != h.width) {
            b_.problem(line, "expected " + std::to_string(h.width) + " fields, found " + std::to_string(cells.size() - from));
            return;
        }
        // Looks a cell up by column name. A missing column reads as an empty cell, so the checks
        // below treat both alike. The views point into cells, which the next line overwrites, so
        // whatever is kept is copied into a string.
        auto cell = [&](std::initializer_list<std::string_view> names) -> std::string_view {
            auto c = h.column(names);
            return c ? std::string_view(cells[from + *c]) : std::string_view();
        };
        switch (h.section) {
            case FlexSection::trades: trade(cell, line); break;
            case FlexSection::cash: cash(cell, line); break;
            case FlexSection::accruals: accrual(cell, line); break;
            case FlexSection::other: break;
        }
    }

private:
    // A Flex day; a cell that is not one is reported as the line's problem.
    std::optional<Day> readDay(std::string_view dayCell, int64_t line) {
        auto day = flexDay(dayCell);
        if (!day)
            b_.problem(line, brokerQuoted(dayCell) +
                                 " is not a date: set the Flex Query’s date format to yyyyMMdd or yyyy-MM-dd");
        return day;
    }

    // The skip tests come before the checks that report problems, so a summary row, another asset
    // class or a foreign currency is only counted, even if its other cells are unreadable.
    template <class Cell>
    void trade(Cell& cell, int64_t line) {
        std::string_view detail = cell({"LevelOfDetail"});
        if (!detail.empty() && flexUpper(detail) != "EXECUTION") return b_.skip("order or lot summary");
        std::string_view asset = cell({"AssetClass"});
        if (!asset.empty() && asset != "STK") return b_.skip("not a stock or fund");
        std::string_view side = cell({"Buy/Sell"});
        // Must come before the side is compared with BUY and SELL, as "BUY (Ca.)" equals neither
        // and would be reported as a problem.
        if (side.find("(Ca.)") != std::string_view::npos) return b_.skip("cancellation");
        if (b_.otherCurrency(cell({"CurrencyPrimary"}))) return b_.skip("in another currency");
        auto day = readDay(cell({"TradeDate", "Date/Time", "DateTime"}), line);
        if (!day) return;
        std::string_view ticker = cell({"Symbol"});
        if (!brokerTickerOk(ticker))
            return b_.problem(line, ticker.empty() ? std::string("the symbol is empty")
                                                   : brokerQuoted(ticker) + " is not a ticker");
        BrokerFill f;
        f.line = line;
        f.date = *day;
        f.ticker = std::string(ticker);
        std::string upperSide = flexUpper(side);
        if (upperSide == "BUY") f.side = FillSide::buy;
        else if (upperSide == "SELL") f.side = FillSide::sell;
        else return b_.problem(line, brokerQuoted(side) + " is not BUY or SELL");
        std::string_view qtyCell = cell({"Quantity"});
        auto qty = brokerDecimal(qtyCell);
        if (!qty || qty->coefficient() == 0 || !qty->scaledInteger(0))
            return b_.problem(line, brokerQuoted(qtyCell) + " is not a quantity");
        // Zero has been refused above, so the sign always says something. SELL with -100 agrees;
        // SELL with 100 or BUY with -100 is a problem.
        bool negative = qty->coefficient() < 0;
        if (negative != (f.side == FillSide::sell))
            return b_.problem(line, "the quantity " + brokerQuoted(qtyCell) + " disagrees with " + upperSide);
        // The direction now lives in side alone, so the quantity is kept without its sign: SELL
        // with -100 is stored as "100".
        Decimal units(negative ? -qty->coefficient() : qty->coefficient(), qty->exponent());
        f.qty = units.text();
        std::string_view priceCell = cell({"TradePrice"});
        auto price = brokerDecimal(priceCell);
        auto priceMoney = price ? Money::fromDecimal(*price) : std::nullopt;
        if (!priceMoney || priceMoney->micros <= 0)
            return b_.problem(line, brokerQuoted(priceCell) + " is not a price above zero");
        f.price = *priceMoney;
        std::string_view commissionCell = cell({"IBCommission"});
        // A missing or empty commission is no problem; the field then keeps its default.
        if (!commissionCell.empty()) {
            auto c = brokerDecimal(commissionCell);
            auto m = c ? Money::fromDecimal(*c) : std::nullopt;
            // The smallest 64-bit value has no positive counterpart, so the negation below would
            // overflow.
            if (!m || m->micros == INT64_MIN) return b_.problem(line, brokerQuoted(commissionCell) + " is not a commission");
            // The export writes a cost as a negative amount and BrokerFill keeps it as a positive
            // one: -1 becomes a commission of 1, and 0.25 becomes a rebate of -0.25.
            f.commission = Money{-m->micros};
        }
        std::string_view ref = cell({"IBExecID"});
        if (ref.empty()) ref = cell({"TradeID"});
        if (!brokerRefOk(ref)) return b_.problem(line, brokerQuoted(ref) + " is not a usable trade id");
        // The prefix keeps ids of trades apart from those of cash lines, which get "flex-cash:".
        // The limit of 64 bytes was tested on the bare id, so the stored ref can reach 69. An
        // empty id stays empty, without a prefix.
        if (!ref.empty()) f.ref = "flex:" + std::string(ref);
        b_.c_.fills.push_back(std::move(f));
    }

    template <class Cell>
    void cash(Cell& cell, int64_t line) {
        std::string_view detail = cell({"LevelOfDetail"});
        // Looser than the test in trade: only a level that contains SUMMARY is left out, and every
        // other level is read.
        if (flexUpper(detail).find("SUMMARY") != std::string::npos) return b_.skip("summary row");
        std::string_view type = cell({"Type"});
        auto category = flexCategory(type);
        if (!category) {
            // The type goes into the skip reason, so each unknown type gets its own count. It is
            // cut to 40 bytes, and types that agree that far share one count.
            std::string shown(type.substr(0, 40));
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 0x20) c = '?';
            return b_.skip("cash transaction of type “" + shown + "”");
        }
        if (b_.otherCurrency(cell({"CurrencyPrimary"}))) return b_.skip("in another currency");
        auto day = readDay(cell({"Date/Time", "DateTime", "SettleDate", "ReportDate"}), line);
        if (!day) return;
        auto money = brokerAmount(b_, line, cell({"Amount"}));
        if (!money) return;
        std::string_view ticker = cell({"Symbol"});
        if (!ticker.empty() && !brokerTickerOk(ticker)) return b_.problem(line, brokerQuoted(ticker) + " is not a ticker");
        std::string_view ref = cell({"TransactionID"});
        if (!brokerRefOk(ref)) return b_.problem(line, brokerQuoted(ref) + " is not a usable transaction id");
        StatementLine s;
        s.line = line;
        s.date = *day;
        s.category = *category;
        s.ticker = std::string(ticker);
        s.amount = *money;
        s.kind = "cash";
        if (!ref.empty()) s.ref = "flex-cash:" + std::string(ref);
        b_.c_.statement.push_back(std::move(s));
    }

    // Accrual lines carry neither a ticker nor a ref, and their kind sets them apart from the cash
    // lines in the same list.
    template <class Cell>
    void accrual(Cell& cell, int64_t line) {
        std::string_view currency = cell({"Currency", "CurrencyPrimary"});
        // Has to be tested before the currency, or these rows would be counted as being in another
        // currency.
        if (currency == "BASE_SUMMARY") return b_.skip("summary row");
        if (b_.otherCurrency(currency)) return b_.skip("in another currency");
        auto day = readDay(cell({"ToDate"}), line);
        if (!day) return;
        auto money = brokerAmount(b_, line, cell({"InterestAccrued"}));
        if (!money) return;
        // Zero has no sign to choose a category by. For other amounts the sign picks the category
        // and is also kept: -12.34 becomes margin_interest with an amount of -12.34.
        if (money->micros == 0) return b_.skip("no interest accrued");
        StatementLine s;
        s.line = line;
        s.date = *day;
        s.category = money->micros < 0 ? "margin_interest" : "cash_interest";
        s.amount = *money;
        s.kind = "accrual";
        b_.c_.statement.push_back(std::move(s));
    }

    ContentBuilder& b_;
};

// Walks the file once and handles both layouts. Rows starting with HEADER or DATA are matched by
// section code, so sections may alternate; a second header with the same code replaces the first.
// All other rows belong to the latest plain header.
void readFlex(const std::vector<std::string_view>& lines, ContentBuilder& b) {
    FlexReader reader(b);
    std::map<std::string, FlexHeader> coded;  // section code -> header, for HEADER/DATA rows
    std::optional<FlexHeader> plain;          // the current section of the plain layout
    bool anySection = false;
    std::vector<std::string> cells;
    for (size_t i = 0; i < lines.size(); ++i) {
        int64_t line = int64_t(i) + 1;
        if (lines[i].empty()) continue;
        if (!brokerSplitQuoted(lines[i], cells)) {
            b.problem(line, "a quote is never closed");
            continue;
        }
        // A line that is just a pair of quotes splits into one empty cell and is passed over like
        // an empty line.
        if (cells.size() == 1 && cells[0].empty()) continue;
        const std::string& first = cells[0];
        if (first == "BOF" || first == "BOA" || first == "BOS" || first == "EOS" || first == "EOA" || first == "EOF")
            continue;
        if (first == "HEADER" || first == "DATA") {
            // Guards cells[1] here and the offset of 2 used for the header and data rows below.
            if (cells.size() < 2) {
                b.problem(line, "a " + first + " row without its section code");
                continue;
            }
            if (first == "HEADER") {
                FlexHeader h = flexHeaderOf(cells, 2, line, b);
                // A section that is recognised but lacks a column still counts as found. Its own
                // problem has been reported, and the closing message about no section at all would
                // be wrong.
                anySection = anySection || h.section != FlexSection::other;
                coded[cells[1]] = std::move(h);
            } else {
                auto it = coded.find(cells[1]);
                if (it == coded.end()) {
                    b.problem(line, "a data row of section " + brokerQuoted(cells[1]) + " before its header row");
                    continue;
                }
                reader.row(it->second, cells, 2, line);
            }
            continue;
        }
        // Tested before the row is read as data, so a new section can follow the last one without
        // an empty line. An unrecognised header also replaces plain, which keeps its rows from
        // being read with the previous section's columns.
        if (flexLooksLikeHeader(cells)) {
            plain = flexHeaderOf(cells, 0, line, b);
            anySection = anySection || plain->section != FlexSection::other;
            continue;
        }
        if (!plain) {
            b.problem(line, "a row before any header row");
            continue;
        }
        reader.row(*plain, cells, 0, line);
    }
    // Looks at header rows only: an export with a known section and no data rows is accepted and
    // simply yields nothing.
    if (!anySection)
        b.problem(1, "the Flex Query holds no Trades, Cash Transactions or Interest Accruals section");
}

}  // namespace

BrokerFileContent readBrokerFile(std::string_view bytes, const core::Currency& accountCurrency) {
    BrokerFileContent c;
    ContentBuilder b(c, accountCurrency);
    // The byte order mark has to go first, because the header tests compare the first line byte by
    // byte.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (bytes.find('\0') != std::string_view::npos) {
        b.problem(0, "the file is not text");
        return c;
    }
    size_t lf = bytes.find('\n');
    std::string_view first = bytes.substr(0, lf == std::string_view::npos ? bytes.size() : lf);

    // Has three answers: false for the bare header, true for the header with ",ref", and nothing
    // when the line is not this header. A header that fits except for a CR also gives nothing, but
    // sets the format and reports the problem.
    auto own = [&](std::string_view header, BrokerFormat format) -> std::optional<bool> {
        if (first == header) return false;
        if (first.size() == header.size() + 4 && first.substr(0, header.size()) == header &&
            first.substr(header.size()) == ",ref")
            return true;
        std::string_view noCr = first;
        if (!noCr.empty() && noCr.back() == '\r') noCr.remove_suffix(1);
        if (noCr == header || (noCr.substr(0, header.size()) == header && noCr.substr(header.size()) == ",ref")) {
            c.format = format;
            b.problem(1, "the file has CR LF line ends: Quillmar’s CSV files end lines with LF alone");
        }
        return std::nullopt;
    };
    // The condition asks whether there is an answer, not whether it is true: a header without ref
    // gives an optional holding false and still enters the branch.
    if (auto withRef = own(kFillsHeader, BrokerFormat::quillmarFills)) {
        c.format = BrokerFormat::quillmarFills;
        readOwnFills(brokerLines(bytes, false), *withRef, b);
        return c;
    }
    // The format is set here only when the header had a CR. Returning keeps that one problem from
    // being followed by the message about an unreadable file.
    if (c.format != BrokerFormat::unknown) return c;
    if (auto withRef = own(kStatementHeader, BrokerFormat::quillmarStatement)) {
        c.format = BrokerFormat::quillmarStatement;
        readOwnStatement(brokerLines(bytes, false), *withRef, b);
        return c;
    }
    if (c.format != BrokerFormat::unknown) return c;

    // Flex exports may end lines with CR LF, so here the CR is stripped; the two readers above get
    // their lines with it.
    auto lines = brokerLines(bytes, true);
    // Only the first non-empty line decides, which is why the loop ends with a break. readFlex
    // still gets all the lines, so its line numbers stay those of the file.
    for (auto l : lines) {
        if (l.empty()) continue;
        std::vector<std::string> cells;
        if (brokerSplitQuoted(l, cells) &&
            (cells[0] == "BOF" || cells[0] == "HEADER" || flexLooksLikeHeader(cells))) {
            c.format = BrokerFormat::ibkrFlex;
            readFlex(lines, b);
            return c;
        }
        break;
    }
    // Also reached by an empty file and by one whose first non-empty line has an unclosed quote.
    b.problem(1, "this is not a file Quillmar reads: choose an Interactive Brokers Flex Query export, or a CSV "
                 "whose first line is `" + std::string(kFillsHeader) + "` or `" + std::string(kStatementHeader) + "`");
    return c;
}

}  // namespace qm::engine::live
