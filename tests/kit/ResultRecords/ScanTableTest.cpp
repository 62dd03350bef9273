/*
 * Pins down how scan CSV text becomes a table of typed cells. The text is checked against the
 * columns the caller passes, each line is split by the quoting rules, and the column decides
 * whether a field may become a number or a truth value. The parts, fields(), readNumber() and the
 * ordering of Cell, are tested alone, and a later test holds whole parsed rows against the first
 * two. Faults in the text surface as RunFileError, while a missing file gives std::system_error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/csv/RunFileError.h"
#include "kit/Results/ScanTable.h"
#include "support/ScratchDir.h"

using qm::core::RunFileError;
using qm::core::ScanColumnSource;
using qm::kit::ScanTable;
using Column = qm::core::ScanResult::Column;
using Cell = ScanTable::Cell;

namespace {

// rank, side and passes share a source but are typed differently, as a number, a text and a truth
// value, so the source alone doesn't settle a cell's kind. The same goes for the two bindings,
// where "Bool" marks the truth column.
std::vector<Column> columns() {
    return {
        {"id", ScanColumnSource::security, std::nullopt},   {"ticker", ScanColumnSource::security, std::nullopt},
        {"rank", ScanColumnSource::rank, std::nullopt},     {"side", ScanColumnSource::rank, std::nullopt},
        {"passes", ScanColumnSource::rank, std::nullopt},   {"close", ScanColumnSource::bar, std::nullopt},
        {"up", ScanColumnSource::binding, "Bool"},          {"fast", ScanColumnSource::binding, "Price"},
        {"enter", ScanColumnSource::condition, std::nullopt},
    };
}
const std::string kHeader = "id,ticker,rank,side,passes,close,up,fast,enter\n";

// Gives an empty string when parse() throws nothing, so a missing refusal shows up as a mismatch
// with the expected message.
std::string errorOf(std::string_view text, const std::vector<Column>& cols = columns()) {
    try {
        (void)ScanTable::parse(text, "scan.csv", cols);
    } catch (const RunFileError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(ScanTable, SplitsFieldsByItsQuotingRules) {
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    };
    // A quote may open in the middle of a field, and commas inside the quotes are kept: x"y,z"w is
    // one field, xy,zw. Inside quotes a doubled quote gives one, so "a"" reads as an a and a
    // quote, with the quoting still open at the end, which isn't an error. Spaces stay, and an
    // empty line is one empty field, not none.
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a,\"b,c\",d", {"a", "b,c", "d"}},
        {"\"\"\"hi\"\"\"", {"\"hi\""}},
        {"x\"y,z\"w", {"xy,zw"}},
        {"a,", {"a", ""}},
        {"\"abc", {"abc"}},
        {"\"ab,c", {"ab,c"}},
        {" a , b ", {" a ", " b "}},
        {"\"a\",\"\"", {"a", ""}},
        {"a\"", {"a"}},
        {"\"a\"\"", {"a\""}},
        {",,", {"", "", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(ScanTable::fields(c.line), c.fields) << c.line;
}

TEST(ScanTable, TypesCellsByColumn) {
    // The second row holds several values its columns can't type, which become text rather than an
    // error. The blank line makes no row, while the line of eight commas makes one with nine
    // unknown cells.
    auto t = ScanTable::parse(kHeader +
                                  "42,AAPL,1,LONG,true,189.5,true,1.5,false\n"
                                  "\n"
                                  "7,7,2,2,TRUE,n/a,1,12%,yes\n"
                                  ",,,,,,,,\n",
                              "scan.csv", columns());
    ASSERT_EQ(t.size(), 3u);
    // Row ids count the kept rows from 0 and aren't taken from the id column, which is empty here.
    EXPECT_EQ(t.row(2).id, 2);
    const auto a = t.row(0).cells;
    EXPECT_EQ(a[0], Cell::ofNumber(42));
    EXPECT_EQ(a[1], Cell::ofText("AAPL"));
    EXPECT_EQ(a[2], Cell::ofNumber(1));
    EXPECT_EQ(a[3], Cell::ofText("LONG"));
    EXPECT_EQ(a[4], Cell::ofTruth(true));
    EXPECT_EQ(a[5], Cell::ofNumber(189.5));
    EXPECT_EQ(a[6], Cell::ofTruth(true));
    EXPECT_EQ(a[7], Cell::ofNumber(1.5));
    EXPECT_EQ(a[8], Cell::ofTruth(false));
    const auto b = t.row(1).cells;
    // A ticker or side made of digits stays text, and TRUE, 1 and yes aren't read as truth values
    // even in truth columns.
    EXPECT_EQ(b[1], Cell::ofText("7"));
    EXPECT_EQ(b[3], Cell::ofText("2"));
    EXPECT_EQ(b[4], Cell::ofText("TRUE"));
    EXPECT_EQ(b[5], Cell::ofText("n/a"));
    EXPECT_EQ(b[6], Cell::ofText("1"));
    EXPECT_EQ(b[7], Cell::ofText("12%"));
    EXPECT_EQ(b[8], Cell::ofText("yes"));
    for (const auto& c : t.row(2).cells) EXPECT_EQ(c.kind(), Cell::Kind::unknown);
    EXPECT_EQ(t.column("close"), 5u);
    EXPECT_EQ(t.column("Close"), std::nullopt);
    EXPECT_EQ(a[0].number(), 42.0);
    EXPECT_EQ(a[0].text(), std::nullopt);
    EXPECT_EQ(a[4].truth(), true);
}

TEST(ScanTable, NumbersReadWholeByStrtod) {
    struct Case {
        std::string field;
        std::optional<double> number;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The whole field must be used up, so "12%" and "1,5" aren't numbers. Leading space is refused
    // too, though strtod would skip it, while its hexadecimal form is taken: "0x10" is 16.
    const Case cases[] = {
        {"1.5", 1.5}, {"-2", -2.0},       {"+3", 3.0},          {"1e3", 1000.0},       {"inf", inf},
        {"0x10", 16.0}, {" 1.5", std::nullopt}, {"\t1", std::nullopt}, {"1.5 ", std::nullopt}, {"12%", std::nullopt},
        {"n/a", std::nullopt}, {"1,5", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ScanTable::readNumber(c.field), c.number) << "[" << c.field << "]";
    // NaN equals nothing, itself included, so it can't be a row of the table above.
    EXPECT_TRUE(std::isnan(*ScanTable::readNumber("nan")));
}

TEST(ScanTable, EmptyFilesAndHeaderOnly) {
    // Text without a header is an empty table, not an error, and it still carries the columns
    // passed in.
    for (std::string text : {"", "\n\n\n", "\r\n"}) {
        auto t = ScanTable::parse(text, "scan.csv", columns());
        EXPECT_TRUE(t.empty());
        EXPECT_EQ(t.columns, columns());
    }
    EXPECT_TRUE(ScanTable::parse(kHeader, "scan.csv", columns()).empty());
}

TEST(ScanTable, RefusesAHeaderOrRowThatDoesNotFit) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Column> four = {{"a", ScanColumnSource::bar, {}},
                                      {"b", ScanColumnSource::bar, {}},
                                      {"c", ScanColumnSource::bar, {}},
                                      {"d", ScanColumnSource::bar, {}}};
    const Case cases[] = {
        {"A,b,c,d\n", "scan.csv, line 1: its columns aren\xE2\x80\x99t the scan\xE2\x80\x99s"},
        {"a,b,c\n", "scan.csv, line 1: its columns aren\xE2\x80\x99t the scan\xE2\x80\x99s"},
        {"a,b,c,d,e\n", "scan.csv, line 1: its columns aren\xE2\x80\x99t the scan\xE2\x80\x99s"},
        {"a,b,c,d\n1,2,3\n", "scan.csv, line 2: 3 fields, not 4"},
        {"a,b,c,d\n1,2,3,4\n\n1,2,3,4,5\n", "scan.csv, line 3: 5 fields, not 4"},
        {std::string("a,b,c,d\n\xFF,2,3,4\n"), "scan.csv: the file isn\xE2\x80\x99t UTF-8 text"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.text, four), c.error) << c.text;
}

TEST(ScanTable, ReadsLinesEndedByCRLF) {
    auto t = ScanTable::parse("a,b\r\n1,x\r\n", "scan.csv",
                              {{"a", ScanColumnSource::bar, {}}, {"b", ScanColumnSource::security, {}}});
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t.cell(0, 1), Cell::ofText("x"));
}

TEST(ScanTable, RefusesMoreRowsThanAScanLists) {
    const std::vector<Column> one = {{"a", ScanColumnSource::bar, {}}};
    std::string text = "a\n";
    text.reserve(2 * 1'000'002 + 2);
    // The limit counts rows, not lines: a million rows after the header still load, and one more
    // is refused.
    for (int i = 0; i < 1'000'000; ++i) text += "1\n";
    EXPECT_EQ(ScanTable::parse(text, "scan.csv", one).size(), 1'000'000u);
    text += "2\n";
    EXPECT_EQ(errorOf(text, one),
              "scan.csv: That\xE2\x80\x99s 1,000,001 rows, more than the million a scan lists. Scan fewer days, or without "
              "Every Member.");
}

TEST(ScanTable, SortOrderOfCells) {
    std::vector<Cell> cells = {Cell::ofText("b"),    Cell::unknown(),      Cell::ofNumber(3), Cell::ofTruth(true),
                               Cell::ofNumber(-1), Cell::ofText("a10"), Cell::ofText("a9"), Cell::ofTruth(false)};
    std::sort(cells.begin(), cells.end());
    // The kind ranks first: numbers, truth values, texts, then unknown. Within texts, digits
    // compare as numbers, so a9 comes before a10, which a byte by byte order would put first.
    const std::vector<Cell> expected = {Cell::ofNumber(-1), Cell::ofNumber(3),  Cell::ofTruth(false), Cell::ofTruth(true),
                                        Cell::ofText("a9"), Cell::ofText("a10"), Cell::ofText("b"),    Cell::unknown()};
    EXPECT_EQ(cells, expected);
    EXPECT_FALSE(Cell::unknown() < Cell::unknown());
    EXPECT_TRUE(Cell::ofText("Apple") < Cell::ofText("banana"));
    EXPECT_TRUE(Cell::ofNumber(2) <= Cell::ofNumber(2));
    EXPECT_TRUE(Cell::unknown() > Cell::ofText("z"));
}

TEST(ScanTable, NotANumberKeepsTheOrderTotal) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Plain double comparison makes NaN equivalent to both 1 and 2, which breaks the ordering
    // std::sort requires. Cells place it after other numbers and before text, and two NaNs tie.
    std::vector<Cell> cells = {Cell::ofNumber(nan), Cell::ofNumber(2), Cell::ofNumber(nan), Cell::ofNumber(1),
                               Cell::ofText("x")};
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells[0], Cell::ofNumber(1));
    EXPECT_EQ(cells[1], Cell::ofNumber(2));
    EXPECT_TRUE(std::isnan(*cells[2].number()));
    EXPECT_TRUE(std::isnan(*cells[3].number()));
    EXPECT_EQ(cells[4], Cell::ofText("x"));
    EXPECT_FALSE(Cell::ofNumber(nan) < Cell::ofNumber(nan));
}

TEST(ScanTable, ReadsAFileAndPassesOnReadingErrors) {
    const qm::test::ScratchDir scratch("scan-table");
    const auto dir = scratch.path();
    auto file = dir / "breakouts.csv";
    {
        // The inner block closes the stream, so the text is in the file before read() opens it.
        std::ofstream out(file, std::ios::binary);
        out << "id,ticker\n42,\"A,B\"\n";
    }
    const std::vector<Column> cols = {{"id", ScanColumnSource::security, {}}, {"ticker", ScanColumnSource::security, {}}};
    auto t = ScanTable::read(file, cols);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t.cell(0, 1), Cell::ofText("A,B"));

    {
        // Opening for output empties the file, so the good text gives way to a header of one
        // column where cols has two.
        std::ofstream out(file, std::ios::binary);
        out << "id\n";
    }
    try {
        (void)ScanTable::read(file, cols);
        ADD_FAILURE() << "a header that is not the scan's was read";
    } catch (const RunFileError& e) {
        EXPECT_EQ(e.file(), "breakouts.csv");
        EXPECT_EQ(e.line(), 1);
    }
    EXPECT_THROW((void)ScanTable::read(dir / "missing.csv", cols), std::system_error);
}

// Rows are split and typed in place, without the per-field copies of fields(); every row must
// still read exactly as its fields() and readNumber() say, quotes, commas and long numbers too.
TEST(ScanTable, RowsReadAsTheirFieldsSay) {
    const std::vector<Column> cols = {{"ticker", ScanColumnSource::security, std::nullopt},
                                      {"close", ScanColumnSource::bar, std::nullopt}};
    // 82 characters in all. With an x after them the same digits must come out as text, so the end
    // of a long field counts too.
    const std::string longNumber = "1." + std::string(80, '5');
    const std::vector<std::string> lines = {
        "AAPL,1.5",
        "\"A,B\",\"2.5\"",
        "\"say \"\"hi\"\"\",3",
        "x\"y,z\"w,-4e2",
        "\"\",\"\"",
        "T, 1.5",
        "T,1.5 ",
        "T,0x10",
        "T," + longNumber,
        "T," + longNumber + "x",
        "T,\"1,5\"",
        "\"a\"\",\",nan",
    };
    std::string text = "ticker,close\n";
    for (const auto& line : lines) text += line + "\n";
    const auto table = ScanTable::parse(text, "scan.csv", cols);
    ASSERT_EQ(table.size(), lines.size());
    for (size_t r = 0; r < lines.size(); ++r) {
        // fields() and readNumber() serve as the reference: each cell must be what they give for
        // the same line taken alone.
        const auto f = ScanTable::fields(lines[r]);
        ASSERT_EQ(f.size(), 2u) << lines[r];
        const auto cells = table.row(r).cells;
        EXPECT_EQ(cells[0], f[0].empty() ? Cell::unknown() : Cell::ofText(f[0])) << lines[r];
        if (f[1].empty()) {
            EXPECT_EQ(cells[1].kind(), Cell::Kind::unknown) << lines[r];
        } else if (auto n = ScanTable::readNumber(f[1])) {
            ASSERT_EQ(cells[1].kind(), Cell::Kind::number) << lines[r];
            if (std::isnan(*n)) EXPECT_TRUE(std::isnan(*cells[1].number()));
            else EXPECT_EQ(cells[1].number(), n) << lines[r];
        } else {
            EXPECT_EQ(cells[1], Cell::ofText(f[1])) << lines[r];
        }
    }
    EXPECT_EQ(table.cell(1, 0), Cell::ofText("A,B"));
    EXPECT_EQ(table.cell(1, 1), Cell::ofNumber(2.5));
    EXPECT_EQ(table.cell(8, 1).kind(), Cell::Kind::number);
    EXPECT_EQ(table.cell(9, 1).kind(), Cell::Kind::text);
    EXPECT_EQ(errorOf("ticker,close\n\"a,b,c\nd\n", cols), "scan.csv, line 2: 1 fields, not 2");
}

// The table keeps each distinct text once and its cells by kind; a table read from a file and one
// made of the same cells row by row are the same table, and any changed cell makes it another.
TEST(ScanTable, KeepsTextsOnceAndEqualsTheSameCellsAppended) {
    const std::vector<Column> cols = {{"date", ScanColumnSource::bar, std::nullopt},
                                      {"ticker", ScanColumnSource::security, std::nullopt},
                                      {"close", ScanColumnSource::bar, std::nullopt},
                                      {"enter", ScanColumnSource::condition, std::nullopt}};
    const auto read = ScanTable::parse("date,ticker,close,enter\n"
                                       "2024-01-02,AAA,1.5,true\n"
                                       "2024-01-02,\"BBB\",,false\n"
                                       "2024-01-03,AAA,n/a,maybe\n"
                                       "7,,2,\n",
                                       "scan.csv", cols);
    ASSERT_EQ(read.size(), 4u);
    // Texts stand in the order they are first met, row by row. Numbers, truth values and empty
    // fields add nothing, and BBB is kept without its quotes.
    EXPECT_EQ(read.texts(), (std::vector<std::string>{"2024-01-02", "AAA", "BBB", "2024-01-03", "n/a", "maybe"}));
    EXPECT_EQ(read.row(1).cells, (std::vector<Cell>{Cell::ofText("2024-01-02"), Cell::ofText("BBB"), Cell::unknown(),
                                                    Cell::ofTruth(false)}));
    EXPECT_EQ(read.row(2).cells, (std::vector<Cell>{Cell::ofText("2024-01-03"), Cell::ofText("AAA"), Cell::ofText("n/a"),
                                                    Cell::ofText("maybe")}));
    EXPECT_EQ(read.row(3).cells, (std::vector<Cell>{Cell::ofNumber(7), Cell::unknown(), Cell::ofNumber(2), Cell::unknown()}));
    // Truth cells read back as 1 and 0, and equal texts share an index.
    EXPECT_EQ(read.value(0, 3), 1);
    EXPECT_EQ(read.value(1, 3), 0);
    EXPECT_EQ(read.textIndex(2, 1), read.textIndex(0, 1));

    ScanTable made(cols);
    for (size_t r = 0; r < read.size(); ++r) made.append(read.row(r).cells);
    EXPECT_EQ(made, read);
    for (size_t r = 0; r < read.size(); ++r) {
        for (size_t c = 0; c < cols.size(); ++c) {
            auto cells = std::vector<std::vector<Cell>>{};
            for (size_t k = 0; k < read.size(); ++k) cells.push_back(read.row(k).cells);
            // The new cell must differ from the old. A number becomes 99, since 1.5 is already the
            // close in row 0 and would change nothing there; other kinds become a number.
            cells[r][c] = cells[r][c].kind() == Cell::Kind::number ? Cell::ofNumber(99) : Cell::ofNumber(1.5);
            ScanTable other(cols);
            for (const auto& row : cells) other.append(row);
            EXPECT_FALSE(other == read) << r << "," << c;
        }
    }
    EXPECT_EQ(ScanTable(cols), ScanTable::parse("date,ticker,close,enter\n", "scan.csv", cols));
    // append() wants one cell for each column, here four.
    EXPECT_THROW(made.append({Cell::unknown()}), std::invalid_argument);
}
