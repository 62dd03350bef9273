// How scan values are written for their columns, in United States English.
#include <gtest/gtest.h>

#include <limits>

#include "kit/Design/DateText.h"
#include "kit/Results/ScanFormat.h"

using qm::core::ScanColumnSource;
using qm::kit::ScanFormat;
using qm::kit::ScanTable;
using Column = qm::core::ScanResult::Column;

namespace {

// The expected texts hold the comma groups, decimal point and month names of this locale, so it is
// passed into each formatting call and the machine's own locale plays no part.
const QLocale us(QLocale::English, QLocale::UnitedStates);

// With only a name this gives a bar column without a unit, which tests the rules tied to an engine
// column's name. A binding column or a unit has to be asked for, because the same name can format
// differently under another source.
Column col(std::string name, ScanColumnSource source = ScanColumnSource::bar, std::optional<std::string> unit = std::nullopt) {
    return Column{std::move(name), source, std::move(unit)};
}

}  // namespace

TEST(ScanFormat, MomentsTitlesWidthsAndAlignment) {
    EXPECT_EQ(ScanFormat::moment(*qm::core::Moment::fromIso("2024-03-05"), us), "Mar 5, 2024");
    EXPECT_EQ(ScanFormat::moment(*qm::core::Moment::fromIso("2024-03-05 09:30"), us), "Mar 5, 2024, 09:30");
    // Ties the scan's moments to the shared date text, so a change in one without the other fails
    // here even if the literals above are updated.
    EXPECT_EQ(ScanFormat::moment(*qm::core::Moment::fromIso("2024-03-05 09:30"), us),
              qm::kit::DateText::formatted(*qm::core::Moment::fromIso("2024-03-05 09:30"), us));
    // The title depends on the source as well as the name: an engine column gets a capital or a
    // sign, while a script's binding keeps the spelling its script gave it.
    EXPECT_EQ(ScanFormat::title(col("position", ScanColumnSource::rank)), "#");
    EXPECT_EQ(ScanFormat::title(col("volume")), "Volume");
    EXPECT_EQ(ScanFormat::title(col("Date")), "Date");
    EXPECT_EQ(ScanFormat::title(col("rsi2", ScanColumnSource::binding)), "rsi2");
    EXPECT_EQ(ScanFormat::width(col("position", ScanColumnSource::rank)), (ScanFormat::Width{30, 36}));
    EXPECT_EQ(ScanFormat::width(col("ID", ScanColumnSource::security)), (ScanFormat::Width{72, 84}));
    // The Bool unit, not the binding source, selects this narrow pair.
    EXPECT_EQ(ScanFormat::width(col("up", ScanColumnSource::binding, "Bool")), (ScanFormat::Width{48, 60}));
    EXPECT_TRUE(ScanFormat::isNumeric(col("position", ScanColumnSource::rank)));
    EXPECT_FALSE(ScanFormat::isNumeric(col("ticker", ScanColumnSource::security)));
    EXPECT_FALSE(ScanFormat::isNumeric(col("up", ScanColumnSource::binding, "Bool")));
    // A binding without a unit counts as a number. The Bool unit takes that away, and so does the
    // condition source on its own, with no unit given.
    EXPECT_TRUE(ScanFormat::isNumeric(col("move", ScanColumnSource::binding)));
    EXPECT_FALSE(ScanFormat::isNumeric(col("passes", ScanColumnSource::condition)));
}

TEST(ScanFormat, NumbersByColumn) {
    // Whole numbers take two paths: the engine's volume is cut, 1234567.9 to 1,234,567, while a
    // binding with the Volume unit is rounded, 1234567.5 to 1,234,568. Prices get at least two
    // decimals and keep a third that is there, so 0.5 gives 0.50 and 0.125 stays. A percent is
    // already in hundredths: 12.34 gives 12.3% and is not multiplied by 100.
    const std::vector<std::tuple<double, Column, std::string>> cases = {
        {1234567.9, col("volume"), "1,234,567"},
        {1234567.5, col("traded", ScanColumnSource::binding, "Volume"), "1,234,568"},
        {3.0, col("position", ScanColumnSource::rank), "3"},
        {12.34, col("chg", ScanColumnSource::binding, "Percent"), "12.3%"},
        {5, col("chg", ScanColumnSource::binding, "Percent"), "5.0%"},
        {0.5, col("close"), "0.50"},
        {0.125, col("close"), "0.125"},
        {12.5, col("px", ScanColumnSource::binding, "Price"), "12.50"},
        {1234.5, col("high"), "1,234.50"},
        {2500000, col("adv", ScanColumnSource::binding, "Dollars"), "2.5M"},
        {3.14159, col("ratio", ScanColumnSource::binding), "3.142"},
    };
    for (const auto& [value, column, text] : cases) EXPECT_EQ(ScanFormat::number(value, column, us), text) << column.name;
}

// The decimals are settled once from the whole column through digits and then handed to cell for
// each row, so the decimal points line up down the column.
TEST(ScanFormat, APlainNumberColumnShowsTheSameDecimalsInEveryRow) {
    std::vector<Column> columns = {col("score", ScanColumnSource::rank), col("position", ScanColumnSource::rank),
                                   col("close"), col("chg", ScanColumnSource::binding, "Percent"),
                                   col("up", ScanColumnSource::binding, "Bool"), col("days", ScanColumnSource::binding)};
    ScanTable table(columns);
    const std::vector<double> scores = {-4.361, -6.42, -8.19, -0.7717};
    // The last row leaves days unknown; the others hold 0, 3 and 6, so the column mixes whole
    // numbers with a gap.
    for (size_t i = 0; i < scores.size(); ++i)
        table.append({ScanTable::Cell::ofNumber(scores[i]), ScanTable::Cell::ofNumber(double(i + 1)),
                      ScanTable::Cell::ofNumber(10.5), ScanTable::Cell::ofNumber(45.8), ScanTable::Cell::ofTruth(true),
                      i == 3 ? ScanTable::Cell::unknown() : ScanTable::Cell::ofNumber(double(3 * i))});
    // Three decimals is what the scores need up to a limit: -0.7717 has four and is shown as
    // -0.772, while -6.42 is filled up to -6.420.
    EXPECT_EQ(ScanFormat::digits(table, 0), 3);
    // Whole values need no decimals, and the unknown cell in the last row doesn't change that.
    EXPECT_EQ(ScanFormat::digits(table, 5), 0);
    // Position, price, percent and truth columns have a format of their own, so no shared count is
    // given and cell falls back to that format.
    for (size_t c : {1, 2, 3, 4}) EXPECT_EQ(ScanFormat::digits(table, c), std::nullopt) << columns[c].name;
    // The table has six columns; an index past them gives no count instead of reading outside the
    // table.
    EXPECT_EQ(ScanFormat::digits(table, 9), std::nullopt);
    std::vector<std::string> shown;
    for (size_t r = 0; r < table.size(); ++r)
        shown.push_back(ScanFormat::cell(table.cell(r, 0), columns[0], us, ScanFormat::digits(table, 0)));
    EXPECT_EQ(shown, (std::vector<std::string>{"-4.361", "-6.420", "-8.190", "-0.772"}));
    EXPECT_EQ(ScanFormat::cell(table.cell(1, 5), columns[5], us, ScanFormat::digits(table, 5)), "3");
}

TEST(ScanFormat, ValuesWithoutAWholeNumberFormDontStopTheView) {
    // 1e19 lies above the largest signed 64-bit integer, about 9.22e18, and in C++ converting a
    // double that doesn't fit the integer type is undefined. Such values must be caught before the
    // conversion, just as NaN and the infinities are.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (double v : {nan, inf, -inf, 1e19, -1e19}) {
        EXPECT_EQ(ScanFormat::number(v, col("id", ScanColumnSource::security), us), "\u2014") << v;
        EXPECT_EQ(ScanFormat::number(v, col("volume"), us), "\u2014") << v;
    }
    // A price column needs no whole number, yet NaN still gives the dash.
    EXPECT_EQ(ScanFormat::number(nan, col("close"), us), "\u2014");
}

TEST(ScanFormat, CellTexts) {
    EXPECT_EQ(ScanFormat::cell(ScanTable::Cell::ofText("2024-03-05"), col("date"), us), "Mar 5, 2024");
    // Text that doesn't parse as a date is shown as it came, so a date column never loses a value
    // it can't read.
    EXPECT_EQ(ScanFormat::cell(ScanTable::Cell::ofText("soon"), col("date"), us), "soon");
    EXPECT_EQ(ScanFormat::cell(ScanTable::Cell::ofText("LONG"), col("side"), us), "Long");
    // Only text in capitals is recased, word by word; lower case is left alone, so LONG and long
    // stay distinguishable.
    EXPECT_EQ(ScanFormat::cell(ScanTable::Cell::ofText("long"), col("side"), us), "long");
    EXPECT_EQ(ScanFormat::cell(ScanTable::Cell::ofText("COMMON STOCK"), col("kind"), us), "Common Stock");
    EXPECT_EQ(ScanFormat::cell(ScanTable::Cell::ofTruth(true), col("passes", ScanColumnSource::condition), us), "True");
    // An unknown cell is spelled out, unlike a number that can't be shown, which gets a dash.
    EXPECT_EQ(ScanFormat::cell(ScanTable::Cell::unknown(), col("rsi2", ScanColumnSource::binding), us), "Unknown");
}

// Which columns step aside for a narrow pane, and in what order: the day's open, high and low
// together first, the name last; never the date, ticker, score or passes, nor a script's own value
// that happens to share an engine column's name.
TEST(ScanFormat, ColumnsStepAsideInOrderAndTheScriptsOwnNever) {
    // A rank of nullopt means the column stays at any width. Columns with the same rank leave
    // together, and a lower rank leaves earlier.
    struct Case {
        Column column;
        std::optional<int> rank;
    };
    const std::optional<std::string> none;
    const Case cases[] = {
        {{"open", ScanColumnSource::bar, none}, 0},          {{"high", ScanColumnSource::bar, none}, 0},
        {{"low", ScanColumnSource::bar, none}, 0},           {{"kind", ScanColumnSource::security, none}, 1},
        {{"volume", ScanColumnSource::bar, none}, 4},        {{"close", ScanColumnSource::bar, none}, 5},
        {{"name", ScanColumnSource::security, none}, 7},     {{"date", ScanColumnSource::bar, none}, std::nullopt},
        {{"ticker", ScanColumnSource::security, none}, std::nullopt},
        {{"score", ScanColumnSource::rank, none}, std::nullopt},
        {{"passes", ScanColumnSource::rank, std::string("Bool")}, std::nullopt},
        {{"open", ScanColumnSource::binding, none}, std::nullopt},
        {{"close", ScanColumnSource::condition, std::string("Bool")}, std::nullopt},
    };
    // Source and name are matched together: open from a bar has rank 0, while open from a binding
    // has none. The source is printed on failure because the name alone doesn't tell those rows
    // apart.
    for (const Case& c : cases)
        EXPECT_EQ(ScanFormat::stepsAside(c.column), c.rank) << c.column.name << " " << int(c.column.source);
    // The later a column's place, the longer it stays.
    EXPECT_LT(*ScanFormat::stepsAside({"side", ScanColumnSource::rank, none}),
              *ScanFormat::stepsAside({"volume", ScanColumnSource::bar, none}));
}
