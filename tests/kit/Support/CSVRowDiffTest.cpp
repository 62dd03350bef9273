// The cells of a CSV line and the changed cells of one record between two versions of a file.
#include <gtest/gtest.h>

#include "kit/Support/CSVRowDiff.h"

using qm::kit::CSVRowDiff;
using Cells = std::vector<std::string>;

// A line always yields at least one cell, and a trailing comma adds an empty one. A quote may open
// in mid-cell: in ab"c,d"e the comma is inside quotes, so the result is the single cell abc,de.
// Spaces are kept, while a final carriage return is dropped.
TEST(CSVRowDiffFields, SplitsQuotedAndPlainCells) {
    const std::vector<std::pair<std::string, Cells>> cases = {
        {"", {""}},
        {"a,", {"a", ""}},
        {"a,b\r", {"a", "b"}},
        {"\"x,y\",z", {"x,y", "z"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"ab\"c,d\"e", {"abc,de"}},
        {"\"open,to the end", {"open,to the end"}},
        {" a , b ", {" a ", " b "}},
        {"é,日本", {"é", "日本"}},
    };
    for (const auto& [line, cells] : cases) EXPECT_EQ(CSVRowDiff::fields(line), cells) << line;
}

// The first column identifies the record, and the other cells are compared by position and named
// from the header. Changes come in header order, with equal cells left out, such as the equity of
// 7 below.
TEST(CSVRowDiffOf, ListsTheChangedCellsOfOneRecord) {
    auto d = CSVRowDiff::of("k,v", std::string("k1,10"), std::string("k1,11"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->keyColumn, "k");
    EXPECT_EQ(d->key, "k1");
    EXPECT_EQ(d->cells, (std::vector<CSVRowDiff::Cell>{{"v", "10", "11"}}));

    auto many = CSVRowDiff::of("date,cash,equity,n", std::string("2024-01-02,5,7,1"), std::string("2024-01-02,6,7,2"));
    ASSERT_TRUE(many);
    EXPECT_EQ(many->cells, (std::vector<CSVRowDiff::Cell>{{"cash", "5", "6"}, {"n", "1", "2"}}));
}

// Lines that can't be paired give no result at all: different keys, different numbers of cells, or
// one side absent.
TEST(CSVRowDiffOf, NoDifferenceWhenTheLinesAreNotOneRecord) {
    EXPECT_FALSE(CSVRowDiff::of("k,v", std::string("k1,10"), std::string("k2,11")));
    EXPECT_FALSE(CSVRowDiff::of("k,v", std::string("k1,10"), std::string("k1,11,12")));
    EXPECT_FALSE(CSVRowDiff::of("k,v", std::string("k1"), std::string("k1,11")));
    EXPECT_FALSE(CSVRowDiff::of("k,v", std::nullopt, std::string("k1,11")));
    EXPECT_FALSE(CSVRowDiff::of("k,v", std::string("k1,10"), std::nullopt));
}

// The result is present but lists no cells, which tells "same record, nothing changed" apart from
// "not the same record".
TEST(CSVRowDiffOf, QuotingAndNormalisationAloneChangeNothing) {
    auto quoted = CSVRowDiff::of("k,v", std::string("k1,\"10\""), std::string("k1,10"));
    ASSERT_TRUE(quoted);
    EXPECT_TRUE(quoted->cells.empty());
    // "é" composed and decomposed.
    auto composed = CSVRowDiff::of("k,v", std::string("k1,caf\xC3\xA9"), std::string("k1,cafe\xCC\x81"));
    // The bytes C3 A9 are one code point, while 65 CC 81 is an e followed by a combining accent.
    // They are canonically equivalent, so a plain byte comparison would report a change here.
    ASSERT_TRUE(composed);
    EXPECT_TRUE(composed->cells.empty());
}

// Price, pnl and equity cells are whole numbers of millionths, so 46710000 reads as 46.71 with its
// trailing zeros dropped. The locale supplies the grouping and decimal signs.
TEST(CSVRowDiffShown, AmountsInMillionthsReadAsDecimals) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    // The rows point at the two locales above, which must outlive the table.
    struct Case {
        const char* column;
        const char* cell;
        const QLocale* locale;
        const char* shown;
    };
    // The choice goes by column name: 467100007 is scaled under entry_px but untouched under qty.
    // The twenty nines exceed the 64-bit integer range and must come back unchanged, not wrapped
    // or rounded.
    const Case cases[] = {
        {"entry_px", "467100007", &us, "467.100007"},
        {"entry_px", "46710000", &us, "46.71"},
        {"pnl", "-1234500000", &us, "-1,234.5"},
        {"equity", "100000000000", &us, "100,000"},
        {"exit_px", "0", &us, "0"},
        {"entry_px", "467100007", &de, "467,100007"},
        {"equity", "100000000000", &de, "100.000"},
        // Other columns, empty cells and cells that are no whole number stay as written.
        {"qty", "467100007", &us, "467100007"},
        {"trade_id", "12", &us, "12"},
        {"exit_px", "", &us, ""},
        {"exit_px", "-", &us, "-"},
        {"exit_px", "12.5", &us, "12.5"},
        {"pnl", "99999999999999999999", &us, "99999999999999999999"},
    };
    for (const auto& c : cases) EXPECT_EQ(CSVRowDiff::shown(c.column, c.cell, *c.locale), c.shown) << c.column << " " << c.cell;
}
