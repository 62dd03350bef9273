/*
 * Checks how CSV text becomes typed cells, and the exact wording when it can't. Many cases build a
 * file in memory through `file`, walk its rows with a callback, and let `errorOf` turn a thrown
 * RunFileError into a string to compare. The header is matched first, which settles whether a
 * leading strategy column and the optional column groups are there; the cells are then read by
 * index as the rows are visited. Two enum spellings are registered through EnumText so that the
 * enum accessors have something to look up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/csv/CSVFile.h"
#include "support/ScratchDir.h"

using namespace qm::core;

namespace {

enum class Side { buy, sell };
}  // namespace

// An explicit specialization has to be declared in a namespace that encloses qm::core, which an
// unnamed one doesn't, so the unnamed namespace is closed before it and reopened after. It must
// also precede the first use of `enumValue<Side>`.
template <>
struct qm::core::EnumText<Side> {
    static constexpr std::array<std::pair<Side, std::string_view>, 2> values = {{
        {Side::buy, "BUY"},
        {Side::sell, "SELL"},
    }};
};

namespace {

const std::string_view kDaily = "date,cash,short_proceeds,long_mv,short_mv,equity,maint_req,buying_power,n_long,n_short";
// Each entry is a group of columns that a header has whole or not at all.
const std::vector<std::string_view> kDailyExtras = {"futures_long,futures_short", "forex_long,forex_short"};

CSVFile file(std::string bytes, std::string_view header = "a,b,c", std::vector<std::string_view> extras = {}) {
    return CSVFile::fromBytes("t.csv", std::move(bytes), header, extras);
}

// The message of the RunFileError `f` throws, or "no error".
template <class F>
std::string errorOf(F&& f) {
    // Catches RunFileError alone; another exception type goes on to the caller and fails the test.
    try {
        f();
    } catch (const RunFileError& e) {
        return e.what();
    }
    return "no error";
}

TEST(RunFileError, DescriptionNamesTheLineOnlyWhenThereIsOne) {
    EXPECT_STREQ(RunFileError("orders.csv", 7, "missing column 12").what(), "orders.csv, line 7: missing column 12");
    EXPECT_STREQ(RunFileError("orders.csv", 0, "No such file or directory").what(),
                 "orders.csv: No such file or directory");
    EXPECT_EQ(RunFileError("a", 1, "m"), RunFileError("a", 1, "m"));
    EXPECT_FALSE(RunFileError("a", 1, "m") == RunFileError("a", 2, "m"));
}

TEST(CSVFile, HeaderMatchesEverySubsetOfExtrasInOrder) {
    struct Case {
        std::string header;
        bool strategy;
        bool futures;
        bool forex;
    };
    std::string h(kDaily);
    for (const Case& c : std::vector<Case>{
             {h, false, false, false},
             {h + ",futures_long,futures_short", false, true, false},
             {h + ",forex_long,forex_short", false, false, true},
             {h + ",futures_long,futures_short,forex_long,forex_short", false, true, true},
             {"strategy," + h, true, false, false},
             {"strategy," + h + ",futures_long,futures_short,forex_long,forex_short", true, true, true},
         }) {
        SCOPED_TRACE(c.header);
        auto f = CSVFile::fromBytes("daily.csv", c.header + "\n", kDaily, kDailyExtras);
        EXPECT_EQ(f.hasStrategy(), c.strategy);
        // One flag per group, in the order the groups were passed in: with the forex columns alone
        // the answer is false, true.
        EXPECT_EQ(f.present(), (std::vector<bool>{c.futures, c.forex}));
    }
}

TEST(CSVFile, HeaderMismatchesFailOnLineOne) {
    std::string h(kDaily);
    // The message quotes the fixed header alone, without the strategy column or the extras that
    // would also be accepted, so one text serves for every mismatch here.
    const std::string expected = "daily.csv, line 1: expected the header `" + h + "`";
    for (const std::string& bytes : std::vector<std::string>{
             h + "\r\n",                                                  // carriage return
             h + ",forex_long,forex_short,futures_long,futures_short\n",  // extras swapped
             h + ",futures_long\n",                                       // half an extra
             h + ",other\n",                                              // unknown column
             "Strategy," + h + "\n",
             "date,cash\n",
             "",
         }) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(errorOf([&] { CSVFile::fromBytes("daily.csv", bytes, kDaily, kDailyExtras); }), expected);
    }
}

TEST(CSVFile, RowsAndLineNumbers) {
    struct Case {
        std::string bytes;
        std::vector<std::vector<std::string>> rows;
    };
    // A final line feed ends the last row instead of starting another, so `1,2,3` with or without
    // it is one row, while a second line feed adds a row of one empty cell. Quotes have no special
    // meaning, a carriage return stays in the last cell, and a row may have fewer cells than the
    // header.
    for (const Case& c : std::vector<Case>{
             {"a,b,c", {}},
             {"a,b,c\n", {}},
             {"a,b,c\n1,2,3", {{"1", "2", "3"}}},
             {"a,b,c\n1,2,3\n", {{"1", "2", "3"}}},
             {"a,b,c\n1,2,3\n\n", {{"1", "2", "3"}, {""}}},
             {"a,b,c\n\n4,5,6\n", {{""}, {"4", "5", "6"}}},
             {"a,b,c\n,,\nx\n", {{"", "", ""}, {"x"}}},
             {"a,b,c\n\"q,r\" s,t\r\n", {{"\"q", "r\" s", "t\r"}}},
         }) {
        SCOPED_TRACE(c.bytes);
        auto f = file(c.bytes);
        std::vector<int64_t> lines;
        auto rows = f.rows([&](const CSVFile::Row& r) {
            lines.push_back(r.line());
            // Cells are views into the file's bytes, so they are copied into strings to keep.
            return std::vector<std::string>(r.fields().begin(), r.fields().end());
        });
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(f.rowCount(), c.rows.size());
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], int64_t(i) + 2);
    }
}

TEST(CSVFile, CellsAreSlicesOfTheFile) {
    auto f = file("a,b,c\n1,22,333\n");
    f.forEachRow([&](const CSVFile::Row& r) {
        for (auto cell : r.fields()) {
            EXPECT_GE(cell.data(), f.bytes().data());
            EXPECT_LE(cell.data() + cell.size(), f.bytes().data() + f.bytes().size());
        }
    });
}

TEST(CSVFile, IntegerRule) {
    struct Case {
        std::string cell;
        std::optional<int64_t> value;
        std::string error;
    };
    // An optional minus and decimal digits are accepted, leading zeros included, so `007` is 7. An
    // empty cell is no value rather than an error. Digits that don't fit 64 bits get a message of
    // their own, apart from text that isn't a number. The byte 0xFF isn't valid UTF-8, so the
    // message shows the replacement character U+FFFD, the bytes EF BF BD.
    for (const Case& c : std::vector<Case>{
             {"007", 7, ""},
             {"-0", 0, ""},
             {"", std::nullopt, ""},
             {"9223372036854775807", INT64_MAX, ""},
             {"-9223372036854775808", INT64_MIN, ""},
             {"9223372036854775808", {}, "t.csv, line 2: integer out of range"},
             {"-9223372036854775809", {}, "t.csv, line 2: integer out of range"},
             {"99999999999999999999999", {}, "t.csv, line 2: integer out of range"},
             {"-", {}, "t.csv, line 2: `-` is not an integer"},
             {"+7", {}, "t.csv, line 2: `+7` is not an integer"},
             {"1.5", {}, "t.csv, line 2: `1.5` is not an integer"},
             {"12 ", {}, "t.csv, line 2: `12 ` is not an integer"},
             {"--1", {}, "t.csv, line 2: `--1` is not an integer"},
             {"1e3", {}, "t.csv, line 2: `1e3` is not an integer"},
             {"5\xff", {}, "t.csv, line 2: `5\xEF\xBF\xBD` is not an integer"},
         }) {
        SCOPED_TRACE(c.cell);
        auto f = file("a\n" + c.cell + "\n", "a");
        std::optional<int64_t> got;
        std::string error = errorOf([&] { f.forEachRow([&](const CSVFile::Row& r) { got = r.optionalInt(0); }); });
        // An empty `error` marks a case that must succeed.
        if (c.error.empty()) {
            EXPECT_EQ(error, "no error");
            EXPECT_EQ(got, c.value);
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(CSVFile, AccessorsReadTypedValues) {
    auto f = file("a,b,c,d,e,f,g\n5,-12,1,2024-03-05 09:30,SELL,,\n", "a,b,c,d,e,f,g");
    f.forEachRow([&](const CSVFile::Row& r) {
        EXPECT_EQ(r.int64(0), 5);
        EXPECT_EQ(r.count(0), 5);
        EXPECT_EQ(r.id(0), SecurityID{5});
        EXPECT_EQ(r.money(1), Money{-12});
        EXPECT_TRUE(r.boolean(2));
        // The time of day is held as minutes after midnight: 09:30 is 9 * 60 + 30 = 570.
        EXPECT_EQ(r.moment(3), (Moment{Day{2024, 3, 5}, 9 * 60 + 30}));
        EXPECT_EQ(r.optionalMoment(3), r.moment(3));
        EXPECT_EQ(r.enumValue<Side>(4), Side::sell);
        EXPECT_EQ(r.optionalEnumValue<Side>(4), Side::sell);
        EXPECT_EQ(r.optionalInt(5), std::nullopt);
        EXPECT_EQ(r.optionalMoment(5), std::nullopt);
        EXPECT_EQ(r.optionalEnumValue<Side>(6), std::nullopt);
    });
}

TEST(CSVFile, CellErrors) {
    struct Case {
        std::string row;
        std::function<void(const CSVFile::Row&)> read;
        std::string error;
    };
    auto at = [](int i) { return [i](const CSVFile::Row& r) { r.int64(i); }; };
    // A boolean is read as an integer first, which is why `yes` fails as an integer but 2 and -1
    // fail as not 0 or 1. The hour needs two digits, and `day` refuses a time of day. The optional
    // readers forgive an empty cell, not a malformed one.
    for (const Case& c : std::vector<Case>{
             {"1,2", at(2), "t.csv, line 2: missing column 3"},
             {"1,,3", at(1), "t.csv, line 2: column 2 is empty"},
             {"2,2,2", [](auto& r) { r.boolean(1); }, "t.csv, line 2: column 2 is not 0 or 1"},
             {"yes,2,2", [](auto& r) { r.boolean(0); }, "t.csv, line 2: `yes` is not an integer"},
             {"-1,2,2", [](auto& r) { r.boolean(0); }, "t.csv, line 2: column 1 is not 0 or 1"},
             {"2024-03-05 9:30,2,2", [](auto& r) { r.moment(0); },
              "t.csv, line 2: `2024-03-05 9:30` is not a date"},
             {"2024-13-05,2,2", [](auto& r) { r.optionalMoment(0); }, "t.csv, line 2: `2024-13-05` is not a date"},
             {",2,2", [](auto& r) { r.moment(0); }, "t.csv, line 2: column 1 is empty"},
             {"2024-03-05 09:30,2,2", [](auto& r) { r.day(0); },
              "t.csv, line 2: `2024-03-05 09:30` is not a date"},
             {"buy,2,2", [](const CSVFile::Row& r) { r.enumValue<Side>(0); }, "t.csv, line 2: unknown value `buy`"},
             {"BUY ,2,2", [](const CSVFile::Row& r) { r.optionalEnumValue<Side>(0); }, "t.csv, line 2: unknown value `BUY `"},
             {",2,2", [](const CSVFile::Row& r) { r.enumValue<Side>(0); }, "t.csv, line 2: column 1 is empty"},
         }) {
        SCOPED_TRACE(c.row);
        auto f = file("a,b,c\n" + c.row + "\n");
        EXPECT_EQ(errorOf([&] { f.forEachRow(c.read); }), c.error);
    }
}

TEST(CSVFile, StrategyColumnShiftsIndexes) {
    // Fixed header of five columns behind a strategy column.
    auto f = file("strategy,a,b,c,d,e\n2,10,11,12,13,14\n,1,2,3\n0,1,2,3,,5\n", "a,b,c,d,e");
    ASSERT_TRUE(f.hasStrategy());
    std::vector<std::string> errors;
    f.forEachRow([&](const CSVFile::Row& r) {
        // The offset of 1 keeps index 0 on the first column of the fixed header; the strategy cell
        // itself is reached as -1.
        EXPECT_EQ(r.offset(), 1);
        if (r.line() == 2) {
            EXPECT_EQ(r.optionalInt(-1), 2);
            EXPECT_EQ(r.int64(3), 13);  // the fifth cell of the line
        } else {
            // Caught inside the callback, so the walk goes on to the next line.
            errors.push_back(errorOf([&] { r.int64(3); }));
            if (r.line() == 3) {
                EXPECT_EQ(r.optionalInt(-1), std::nullopt);
            }
        }
    });
    EXPECT_EQ(errors, (std::vector<std::string>{"t.csv, line 3: missing column 5", "t.csv, line 4: column 4 is empty"}));
}

TEST(CSVFile, TwoFinalLineFeedsGiveARowThatRequiredColumnsRefuse) {
    // The last row is a single empty cell: index 0 exists but is empty, index 1 isn't there at
    // all.
    auto f = file("a,b,c\n1,2,3\n\n");
    EXPECT_EQ(errorOf([&] { f.rows([](const CSVFile::Row& r) { return r.int64(0); }); }),
              "t.csv, line 3: column 1 is empty");
    EXPECT_EQ(errorOf([&] { f.rows([](const CSVFile::Row& r) { return r.int64(1); }); }),
              "t.csv, line 3: missing column 2");
}

TEST(CSVFile, ARowReaderErrorStopsTheFileAndPassesUnchanged) {
    auto f = file("a,b,c\n1,2,3\n4,5,6\n7,8,9\n");
    int calls = 0;
    EXPECT_THROW(f.rows([&](const CSVFile::Row& r) {
        ++calls;
        if (r.int64(0) == 4) throw std::out_of_range("mine");
        return r.int64(0);
    }),
                 std::out_of_range);
    EXPECT_EQ(calls, 2);
}

TEST(CSVFile, ReadsFromDiskAndReportsAMissingFile) {
    const qm::test::ScratchDir scratch("csv");
    const auto dir = scratch.path();
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before it is read.
        std::ofstream(dir / "orders.csv", std::ios::binary) << "a,b,c\n1,2,3\n";
    }
    CSVFile f(dir / "orders.csv", "a,b,c");
    EXPECT_EQ(f.name(), "orders.csv");
    EXPECT_EQ(f.rows([](const CSVFile::Row& r) { return r.int64(2); }), std::vector<int64_t>{3});
    EXPECT_EQ(errorOf([&] { CSVFile(dir / "fills.csv", "a"); }), "fills.csv: No such file or directory");
}

}  // namespace
