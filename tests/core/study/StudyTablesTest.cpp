// The two study tables, "trials.csv" and "folds.csv": headers, rows, empty cells and every way a
// line can be wrong, each failure naming the file and line.
#include <gtest/gtest.h>

#include "core/csv/RunFileError.h"
#include "core/study/FoldRow.h"
#include "core/study/TrialRow.h"

using namespace qm::core;

namespace {

// Order matters: the headers below list the axes in this order, and a header with them swapped is
// refused.
const std::vector<std::string> kAxes = {"fast", "slow"};
// Thirteen columns with two axes. A cell count other than the header's own is refused, so a change
// here also changes the column count in the messages expected below.
const std::string kTrialHeader = "trial,fast,slow,fitness,cagr,max_drawdown,sharpe,sortino,mar,upi,trades,exposure,wiped_out";
const std::string kFoldHeader = "fold,is_start,is_end,oos_start,oos_end,winner,fast,slow,is_fitness,oos_fitness,oos_return,oos_max_drawdown";

// What reading `text` as the table `Table` of file `file` refuses it with.
template <class Table>
RunFileError refusal(const std::string& text, const std::string& file) {
    // The parsed rows are thrown away, since only the error counts. Another exception type is not
    // caught here and fails the test by itself.
    try {
        Table::parse(text, file, kAxes);
    } catch (const RunFileError& e) {
        return e;
    }
    ADD_FAILURE() << "no error for:\n" << text;
    return RunFileError("", 0, "");
}

// A text the table refuses, the line it names and the message.
struct BadLine {
    std::string text;
    int64_t line;
    std::string message;
};

// The table type cannot be deduced from the arguments, so callers name it. Each check prints the
// case's text on failure, and the checks are non-fatal, so one bad case does not hide the ones
// after it.
template <class Table>
void expectRefused(const std::string& file, const std::vector<BadLine>& cases) {
    for (const auto& c : cases) {
        const RunFileError e = refusal<Table>(c.text, file);
        EXPECT_EQ(e.file(), file) << c.text;
        EXPECT_EQ(e.line(), c.line) << c.text;
        EXPECT_EQ(e.message(), c.message) << c.text;
    }
}

}  // namespace

TEST(TrialsTable, ReadsRowsWithAndWithoutGenerations) {
    // The second row is the loosest one accepted: `+5` and `2e1` read as 5 and 20, and the seven
    // figures before trades and the exposure are empty. Trades and wiped_out still need an
    // integer, hence the 0 and the -1.
    auto rows = TrialRow::parse(kTrialHeader + "\n0,10,20,1.5,0.12,-0.3,1.1,1.4,0.9,0.5,42,0.8,0\n1,+5,2e1,,,,,,,,0,,-1\n", "trials.csv", kAxes);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].trial, 0);
    EXPECT_EQ(rows[0].params, (std::map<std::string, double>{{"fast", 10}, {"slow", 20}}));
    EXPECT_EQ(rows[0].fitness, 1.5);
    EXPECT_EQ(rows[0].cagr, 0.12);
    EXPECT_EQ(rows[0].maxDrawdown, -0.3);
    EXPECT_EQ(rows[0].sharpe, 1.1);
    EXPECT_EQ(rows[0].sortino, 1.4);
    EXPECT_EQ(rows[0].mar, 0.9);
    EXPECT_EQ(rows[0].upi, 0.5);
    EXPECT_EQ(rows[0].trades, 42);
    EXPECT_EQ(rows[0].exposure, 0.8);
    EXPECT_FALSE(rows[0].wipedOut);
    // Without a generation column in the header the field stays absent; it does not become 0.
    EXPECT_FALSE(rows[0].generation);
    // Empty figures are absent; any wiped-out value but 0 counts.
    EXPECT_EQ(rows[1].params, (std::map<std::string, double>{{"fast", 5}, {"slow", 20}}));
    // Each operand tests whether the optional holds a value, not whether the figure is zero, so a
    // single figure read as 0 would fail this.
    EXPECT_FALSE(rows[1].fitness || rows[1].cagr || rows[1].upi || rows[1].exposure);
    EXPECT_TRUE(rows[1].wipedOut);

    // The header alone decides whether rows carry a generation. The column stands right after the
    // trial and raises the width from 13 to 14, shifting the axis cells by one.
    const std::string withGeneration = "trial,generation,fast,slow,fitness,cagr,max_drawdown,sharpe,sortino,mar,upi,trades,exposure,wiped_out\n"
                                       "3,2,10,20,1,1,1,1,1,1,1,7,1,2";  // no final line feed
    rows = TrialRow::parse(withGeneration, "trials.csv", kAxes);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].trial, 3);
    EXPECT_EQ(rows[0].generation, 2);
    EXPECT_TRUE(rows[0].wipedOut);

    // A header by itself is a complete table with no rows, with or without its line feed; only a
    // text without the header is an error.
    EXPECT_TRUE(TrialRow::parse(kTrialHeader, "trials.csv", kAxes).empty());
    EXPECT_TRUE(TrialRow::parse(kTrialHeader + "\n", "trials.csv", kAxes).empty());
}

TEST(TrialsTable, RefusesBadLinesAtTheirLine) {
    const std::string row = "0,10,20,1.5,0.12,-0.3,1.1,1.4,0.9,0.5,42,0.8,0";
    // The message quotes the form without a generation, although the header with that column is
    // read too.
    const std::string headerMessage = "expected the header `" + kTrialHeader + "`";
    expectRefused<TrialRow>("trials.csv", {
        {"", 1, headerMessage},
        {"trial,slow,fast,fitness,cagr,max_drawdown,sharpe,sortino,mar,upi,trades,exposure,wiped_out\n", 1, headerMessage},
        {kTrialHeader + "\r\n" + row + "\n", 1, headerMessage},
        {kTrialHeader + "\n" + row + "\n\n", 3, "expected 13 columns"},
        {kTrialHeader + "\n" + row + ",1\n", 2, "expected 13 columns"},
        {kTrialHeader + "\n0,,20,1.5,0.12,-0.3,1.1,1.4,0.9,0.5,42,0.8,0\n", 2, "no value for fast"},
        {kTrialHeader + "\n" + row + "\n0,10,x,1.5,0.12,-0.3,1.1,1.4,0.9,0.5,42,0.8,0\n", 3, "`x` is not a number"},
        {kTrialHeader + "\n0,10,20,nan,0.12,-0.3,1.1,1.4,0.9,0.5,42,0.8,0\n", 2, "`nan` is not a number"},
        {kTrialHeader + "\n0,10,20,1.5,inf,-0.3,1.1,1.4,0.9,0.5,42,0.8,0\n", 2, "`inf` is not a number"},
        {kTrialHeader + "\n0,10,20,1.5,0.12,-0.3,1.1,1.4,0.9,0.5,,0.8,0\n", 2, "`` is not an integer"},
        {kTrialHeader + "\n0,10,20,1.5,0.12,-0.3,1.1,1.4,0.9,0.5,4.0,0.8,0\n", 2, "`4.0` is not an integer"},
        {kTrialHeader + "\n0,10,20,1.5,0.12,-0.3,1.1,1.4,0.9,0.5,42,0.8,\n", 2, "`` is not an integer"},
        {kTrialHeader + "\n9223372036854775808,10,20,1,1,1,1,1,1,1,42,0.8,0\n", 2, "`9223372036854775808` is not an integer"},
        // The axis cells are converted before the trial number.
        {kTrialHeader + "\nx,10,y,1,1,1,1,1,1,1,42,0.8,0\n", 2, "`y` is not a number"},
    });
}

TEST(FoldsTable, ReadsFoldsWithEmptyCells) {
    // Row 0 leaves `slow` and the out-of-sample return empty; row 1 leaves all four figures empty.
    // Fold, dates and winner are filled in both.
    auto rows = FoldRow::parse(kFoldHeader + "\n0,2020-01-02,2020-12-31,2021-01-04,2021-03-31,7,10,,1.2,0.4,,-0.05\n1,2020-04-01,2021-03-31,2021-04-01,2021-06-30,3,15,30,,,,\n",
                               "folds.csv", kAxes);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].fold, 0);
    EXPECT_EQ(rows[0].inSampleStart, (Day{2020, 1, 2}));
    EXPECT_EQ(rows[0].inSampleEnd, (Day{2020, 12, 31}));
    EXPECT_EQ(rows[0].outOfSampleStart, (Day{2021, 1, 4}));
    EXPECT_EQ(rows[0].outOfSampleEnd, (Day{2021, 3, 31}));
    EXPECT_EQ(rows[0].winner, 7);
    EXPECT_EQ(rows[0].params, (std::map<std::string, double>{{"fast", 10}}));  // no entry for an empty axis cell
    EXPECT_EQ(rows[0].inSampleFitness, 1.2);
    EXPECT_EQ(rows[0].outOfSampleFitness, 0.4);
    EXPECT_FALSE(rows[0].outOfSampleReturn);
    EXPECT_EQ(rows[0].outOfSampleMaxDrawdown, -0.05);
    // True as soon as one of the four holds a value, so the check passes only when all are absent.
    EXPECT_FALSE(rows[1].inSampleFitness || rows[1].outOfSampleFitness || rows[1].outOfSampleReturn || rows[1].outOfSampleMaxDrawdown);

    EXPECT_TRUE(FoldRow::parse(kFoldHeader + "\n", "folds.csv", kAxes).empty());
    const std::string row = "0,2020-01-02,2020-12-31,2021-01-04,2021-03-31,7,10,20,1,1,1,1";
    // The line feed after the last row is optional and must not change the result or add a row.
    EXPECT_EQ(FoldRow::parse(kFoldHeader + "\n" + row, "folds.csv", kAxes), FoldRow::parse(kFoldHeader + "\n" + row + "\n", "folds.csv", kAxes));
}

TEST(FoldsTable, RefusesBadLinesAtTheirLine) {
    const std::string row = "0,2020-01-02,2020-12-31,2021-01-04,2021-03-31,7,10,20,1,1,1,1";
    const std::string headerMessage = "expected the header `" + kFoldHeader + "`";
    // Cells go through the same strict rules as in the trials table: `nan` and `inf` are no
    // numbers, and an empty fold number is no integer. Dates need two-digit months and days and no
    // surrounding space, so ` 2021-01-04` is refused with the space kept in the message. Unlike in
    // the trials table, an empty axis cell is no fault and so is not listed.
    expectRefused<FoldRow>("folds.csv", {
        {"", 1, headerMessage},
        {"fold,is_start,is_end,oos_start,oos_end,winner,slow,fast,is_fitness,oos_fitness,oos_return,oos_max_drawdown\n", 1, headerMessage},
        {kFoldHeader + "\r\n" + row + "\n", 1, headerMessage},
        {kFoldHeader + "\n" + row + "\n\n", 3, "expected 12 columns"},
        {kFoldHeader + "\n0,2020-01-02,2020-12-31,2021-01-04,2021-03-31,7,10,20,nan,1,1,1\n", 2, "`nan` is not a number"},
        {kFoldHeader + "\n0,2020-01-02,2020-12-31,2021-01-04,2021-03-31,7,inf,20,1,1,1,1\n", 2, "`inf` is not a number"},
        {kFoldHeader + "\n,2020-01-02,2020-12-31,2021-01-04,2021-03-31,7,10,20,1,1,1,1\n", 2, "`` is not an integer"},
        {kFoldHeader + "\n0,2020-01-02,2020-12-31,2021-01-04,2021-03-31,x,10,20,1,1,1,1\n", 2, "`x` is not an integer"},
        {kFoldHeader + "\n0,2020-1-2,2020-12-31,2021-01-04,2021-03-31,7,10,20,1,1,1,1\n", 2, "`2020-1-2` is not a date"},
        {kFoldHeader + "\n0,2020-01-02,2020-12-31, 2021-01-04,2021-03-31,7,10,20,1,1,1,1\n", 2, "` 2021-01-04` is not a date"},
    });
}
